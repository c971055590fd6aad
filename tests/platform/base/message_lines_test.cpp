#include "platform/base/message_lines.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/base/codeset.h"

namespace kdv {
namespace {

using Lines = std::vector<std::string>;

// Wrapping at 20 columns, so that the cases stay readable.
TEST(MessageLines, WrapsAtBlanksAndCutsOnlyOverlongWords) {
  struct Case {
    const char* message;
    Lines want;
  };
  const Case cases[] = {
      {"", {""}},
      {"kurz genug", {"kurz genug"}},
      // Exactly 20 columns stays one line; one more breaks at the blank.
      {"aaaaaaaaa bbbbbbbbbb", {"aaaaaaaaa bbbbbbbbbb"}},
      {"aaaaaaaaa bbbbbbbbbbb", {"aaaaaaaaa", "  bbbbbbbbbbb"}},
      // Every continuation line is indented and fits as well.
      {"eins zwei drei vier fuenf sechs sieben acht", {"eins zwei drei vier", "  fuenf sechs sieben", "  acht"}},
      // A word that no line can hold fills the line it starts on and is cut.
      {"pfad: /ein/sehr/langer/pfad/ohne/blanks ende", {"pfad: /ein/sehr/lang", "  er/pfad/ohne/blank", "  s ende"}},
      {"/abcdefghijklmnopqrstuvwxyz", {"/abcdefghijklmnopqrs", "  tuvwxyz"}},
      // A word that fits a line of its own is never cut.
      {"eins /abcdefghijklmnopq", {"eins", "  /abcdefghijklmnopq"}},
      // Umlauts are one column each, and a cut never splits one.
      {"äöüäöüäöüä äöüäöüäöü", {"äöüäöüäöüä äöüäöüäöü"}},
      {"ääääääääääääääääääääää", {"ääääääääääääääääääää", "  ää"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapMessage(c.message, 20), c.want) << c.message;
}

TEST(MessageLines, EveryLineFitsEightyColumns) {
  const std::string path = "/home/benutzer/" + std::string(150, 'x') + "/dist";
  const std::string message = "kormeldavinte-install: KORMELDAVINTE_DRIVE_D=" + path + ": Verzeichnis nicht gefunden";
  const Lines lines = WrapMessage(message);
  ASSERT_GT(lines.size(), 2u);
  const auto without_blanks = [](std::string text) {
    std::erase(text, ' ');
    return text;
  };
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(DisplayColumns(line), kMessageColumns) << line;
    joined += line;
  }
  EXPECT_EQ(without_blanks(joined), without_blanks(message)) << "nothing lost";
  EXPECT_EQ(lines[1].substr(0, 2), kMessageIndent);
}

TEST(MessageLines, ColumnsCountCharactersNotBytes) {
  EXPECT_EQ(DisplayColumns("für"), 3u);
  EXPECT_EQ(DisplayColumns("ß"), 1u);
  EXPECT_EQ(DisplayColumns("gr\xf6\xdf"), 4u);  // Latin-1 bytes of a host name
}

// Our UTF-8 texts in the locale's character set: unchanged in UTF-8, the
// code page 437 stand-ins in ASCII; bytes that are no UTF-8 pass.
TEST(MessageLines, TextInTheLocalesCodeset) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  EXPECT_EQ(InLocaleCodeset("für ─ Maß"), "für ─ Maß");
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  EXPECT_EQ(InLocaleCodeset("für Maß, gr\xf6\xdf, ─ €"), "fur MaB, gr\xf6\xdf, - ?");
  // An over-long form is no UTF-8 either: it passes as it is, never as the
  // character it would spell (here a NUL).
  EXPECT_EQ(InLocaleCodeset(std::string_view("a\xc0\x80z", 4)), std::string("a\xc0\x80z", 4));
  EXPECT_EQ(MessageText("Lautsprecher: kein Soundserver erreichbar"), "Lautsprecher: kein Soundserver erreichbar\n");
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace kdv
