#include "help/help_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/base/cp437.h"
#include "support/field_rig.h"

namespace kdv {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string Dos(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

const std::string kHelp = Dos({
    "Kopf der Datei",
    "#Anderes",
    "1 1 20 5",
    "",
    "",
    "anders",
    "#end",
    "#HilfeEingabefeld",
    "10 4 50 12",
    "Eingabe",
    "Esc = Ende",
    "Tasten im Feld:",
    "     Cursor rechts",
    "     Cursor links",
    "     nach oben",
    "     nach unten",
    "#end",
});

// The box texts of the error boxes the user saw, in order.
std::vector<std::string> ErrorBoxes(const FieldRig& rig) {
  std::vector<std::string> texts;
  for (const auto& w : rig.waits)
    if (w.Text(34, 23, 13) == "*  Fehler!  *") {
      std::string row = w.Text(1, 24, 80);
      const auto a = row.find_first_not_of(" │");
      const auto b = row.find_last_not_of(" │");
      texts.push_back(row.substr(a, b - a + 1));
    }
  return texts;
}

TEST(HelpSystem, FileNameIsExpandedAtStartUp) {
  FieldRig without;
  EXPECT_EQ(without.help.HelpFileName(), "C:\\SETUP\\SysHelp.Hlp");
  EXPECT_FALSE(without.help.HelpFileBound());
  FieldRig with(&kHelp);
  EXPECT_TRUE(with.help.HelpFileBound());
}

TEST(HelpSystem, ShowsATopicInHelpWindow25) {
  FieldRig rig(&kHelp);
  rig.screen.SetColours(14, 1, true);
  rig.help.HelpBegin();
  ASSERT_TRUE(rig.help.ShowHelpTopic("HilfeEingabefeld"));
  EXPECT_TRUE(rig.windows.IsOpen(25));
  EXPECT_EQ(rig.Text(10, 4, 41), "╔" + Repeat("═", 16) + "Eingabe" + Repeat("═", 16) + "╗");
  EXPECT_EQ(rig.Text(10, 12, 41), "╚" + Repeat("═", 14) + "Esc = Ende" + Repeat("═", 15) + "╝");
  EXPECT_EQ(rig.Text(10, 5, 41), "║Tasten im Feld:                        ║");
  EXPECT_EQ(rig.Text(11, 9, 16), "     nach unten ");
  EXPECT_EQ(rig.pc.video.Attr(10, 4), 0x1F);   // white on blue frame
  EXPECT_EQ(rig.pc.video.Attr(30, 10), 0x1F);  // cleared inside
  // After a title the text colour is the normal text colour.
  EXPECT_EQ(rig.pc.video.Attr(11, 5), 0x1E);
  const WindowRect w = rig.windows.CurrentWindow();
  EXPECT_EQ(w.x1, 11);
  EXPECT_EQ(w.y1, 5);
  EXPECT_EQ(w.x2, 49);
  EXPECT_EQ(w.y2, 11);
  // The other topic, found although it comes first.
  rig.help.HelpEnd();
  rig.help.HelpBegin();
  ASSERT_TRUE(rig.help.ShowHelpTopic("Anderes"));
  EXPECT_EQ(rig.Text(1, 1, 20), "╔══════════════════╗");
  EXPECT_EQ(rig.Text(2, 2, 6), "anders");
  EXPECT_EQ(rig.pc.video.Attr(2, 2), 0x1F);  // no title: the window's own colours
  rig.help.HelpEnd();
  EXPECT_EQ(rig.help_files.opens, 3);  // start-up, then once per topic
}

TEST(HelpSystem, OnAMonochromeDisplayTheWindowIsWhiteOnBlack) {
  PcConfig mono;
  mono.monochrome = true;
  FieldRig rig(&kHelp, mono);
  rig.help.HelpBegin();
  ASSERT_TRUE(rig.help.ShowHelpTopic("HilfeEingabefeld"));
  EXPECT_EQ(rig.pc.video.Attr(10, 4), 0x0F);
  EXPECT_EQ(rig.pc.video.Attr(11, 5), 0x0F);
  rig.help.HelpEnd();
}

TEST(HelpSystem, BeginAndEndRestoreEverything) {
  FieldRig rig(&kHelp);
  rig.screen.SetColours(14, 1, true);
  rig.screen.WriteAt(1, 1, "Hauptbild");
  rig.windows.SetWindow(10, 5, 60, 20);
  rig.pc.console.GotoXY(3, 4);
  rig.pc.console.TextColor(4);
  const ScreenImage before = rig.Snapshot();
  rig.help.HelpBegin();
  ASSERT_TRUE(rig.help.ShowHelpTopic("HilfeEingabefeld"));
  rig.help.HelpEnd();
  EXPECT_EQ(rig.Snapshot(), before);
  EXPECT_EQ(rig.windows.CurrentWindow().x1, 10);
  EXPECT_EQ(rig.windows.CurrentWindow().y2, 20);
  EXPECT_EQ(rig.pc.console.CursorCol(), 12);
  EXPECT_EQ(rig.pc.console.CursorRow(), 8);
  EXPECT_EQ(rig.pc.console.Attribute(), 0x1E);
  EXPECT_EQ(rig.windows.Depth(), 0);
  EXPECT_EQ(rig.pc.runtime.HeapUsed(), 0u);
}

TEST(HelpSystem, FailureReports) {
  struct Case {
    std::string file;  // empty: no help file at start-up
    std::vector<std::string> boxes;
  } cases[] = {
      {"", {"Hilfesystem nicht initialisiert!"}},
      {Dos({"#HilfeEingabefeld", "a b c d", "T", "F", "#end"}),
       {"Falsche Fensterparameter!", "Hilfetext nicht gefunden!"}},
      {Dos({"#hilfeeingabefeld", "1 1 40 10", "T", "F", "#end"}), {"Hilfetext nicht gefunden!"}},
      {Dos({"#HilfeEingabefeld", "1 1 40 10", "T", "F", "x", "#END"}), {"Hilfetext nicht gefunden!"}},
      {"\x01\x02\xff\x1a\x00", {"Hilfetext nicht gefunden!"}},
  };
  for (const auto& c : cases) {
    FieldRig rig(c.file.empty() ? nullptr : &c.file);
    const ScreenImage before = rig.Snapshot();
    for (int i = 0; i < 5; ++i) rig.Press(KeyEsc);
    rig.help.HelpBegin();
    EXPECT_FALSE(rig.help.ShowHelpTopic("HilfeEingabefeld"));
    EXPECT_EQ(rig.Snapshot(), before);  // an error leaves the screen as it was
    rig.help.HelpEnd();
    EXPECT_EQ(ErrorBoxes(rig), c.boxes) << c.file;
    EXPECT_EQ(rig.script.pending(), 5 - c.boxes.size());
  }
}

TEST(HelpSystem, AFileGoneSinceStartUpIsNotInitialised) {
  FieldRig rig(&kHelp);
  rig.help_files.files.clear();
  rig.Press(KeyEsc);
  rig.help.HelpBegin();
  EXPECT_FALSE(rig.help.ShowHelpTopic("HilfeEingabefeld"));
  rig.help.HelpEnd();
  EXPECT_EQ(ErrorBoxes(rig), std::vector<std::string>{"Hilfesystem nicht initialisiert!"});
}

TEST(HelpSystem, EmptyTitleAndFooterDrawAnUnbrokenFrame) {
  const std::string file = Dos({"#HilfeEingabefeld", "5 5 15 8", "", "", "a", "#end"});
  FieldRig rig(&file);
  rig.help.HelpBegin();
  ASSERT_TRUE(rig.help.ShowHelpTopic("HilfeEingabefeld"));
  EXPECT_EQ(rig.Text(5, 5, 11), "╔═════════╗");
  EXPECT_EQ(rig.Text(5, 8, 11), "╚═════════╝");
  rig.help.HelpEnd();
}

// Alt+H in a field: the topic with the four arrows, then back to the field in
// the normal pair reversed.
TEST(FieldHelp, AltHShowsTheTopicWithArrows) {
  FieldRig rig(&kHelp);
  rig.screen.SetColours(14, 1, true);
  rig.Press(KeyAltH);
  rig.Type("q");  // ignored: only Esc closes the help
  rig.Press(KeyEsc);
  rig.Type("x");
  rig.Press(KeyEnter);
  KeyCode exit_key = 0;
  const std::string text = rig.editor.EditField(5, 20, 6, FieldType::Text, false, true, true, "", "ab", "", exit_key);
  EXPECT_EQ(text, "abx");
  ASSERT_EQ(rig.waits.size(), 5u);
  const KeyWait& shown = rig.waits[1];
  EXPECT_EQ(shown.Text(11, 5, 18), "Tasten im Feld:   ");
  EXPECT_EQ(shown.Text(11, 6, 18), "  →  Cursor rechts");
  EXPECT_EQ(shown.Text(11, 7, 17), "  ←  Cursor links");
  EXPECT_EQ(shown.Text(11, 8, 14), "  ↑  nach oben");
  EXPECT_EQ(shown.Text(11, 9, 15), "  ↓  nach unten");
  EXPECT_EQ(shown.cells.Attr(13, 6), 0x1E);
  EXPECT_FALSE(shown.cursor_visible);
  EXPECT_EQ(shown.depth, 1);
  EXPECT_EQ(rig.waits[2].Text(13, 7, 1), "←");  // still shown after the ignored key
  // Back in the field: screen restored, cursor behind "ab", visible.
  const KeyWait& back = rig.waits[3];
  EXPECT_EQ(back.cells.Bytes(), rig.waits[0].cells.Bytes());
  EXPECT_EQ(back.cursor_col, 8);
  EXPECT_EQ(back.cursor_row, 20);
  EXPECT_TRUE(back.cursor_visible);
  EXPECT_EQ(back.depth, 0);
  // The normal pair reversed: text colour 1, background 14's low bits (6).
  EXPECT_EQ(back.attribute, 0x61);
  EXPECT_EQ(rig.waits[4].cells.Attr(8, 20), 0x61);  // the x typed after it
  EXPECT_EQ(rig.waits[4].cells.Attr(6, 20), 0x3F);  // not redrawn
  // The final repaint puts the whole field in the normal colours.
  EXPECT_EQ(rig.pc.video.Attr(8, 20), 0x1E);
}

TEST(FieldHelp, AltHWithoutAHelpFileReportsAndReturnsToTheField) {
  FieldRig rig;
  rig.Press(KeyLeft);
  rig.Press(KeyAltH);
  rig.Press(KeyEsc);
  rig.Type("z");
  rig.Press(KeyEnter);
  KeyCode exit_key = 0;
  const std::string text = rig.editor.EditField(5, 20, 6, FieldType::Text, false, true, true, "", "abc", "", exit_key);
  EXPECT_EQ(text, "abz");
  EXPECT_EQ(ErrorBoxes(rig), std::vector<std::string>{"Hilfesystem nicht initialisiert!"});
  EXPECT_EQ(rig.waits[3].cursor_col, 8);
  EXPECT_EQ(rig.waits[3].cells.Bytes(), rig.waits[1].cells.Bytes());
}

// Random help files of good and bad pieces: whatever the file holds, a help
// display ends with one of the three reports or a drawn topic, and HelpEnd
// puts the screen back.
std::string RandomHelpFile(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto number = [&]() -> std::string {
    switch (pick(6)) {
      case 0: return std::to_string(pick(400) - 100);
      case 1: return "x";
      case 2: return std::to_string(pick(1000000));
      default: return std::to_string(1 + pick(25));
    }
  };
  auto junk = [&](std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>(pick(256));
    return s;
  };
  std::string file;
  const int pieces = pick(40);
  for (int p = 0; p < pieces; ++p) {
    switch (pick(12)) {
      case 0:
      case 1:
      case 2: file += "#HilfeEingabefeld"; break;
      case 3: file += "#hilfeeingabefeld"; break;
      case 4: file += number() + " " + number() + " " + number() + (pick(2) ? " " : "\r\n") + number(); break;
      case 5: file += pick(2) ? "#end" : "#END"; break;
      case 6: file += junk(pick(20)); break;
      case 7: file += std::string(pick(3000), static_cast<char>('a' + pick(26))); break;
      case 8: file += "Titel " + std::to_string(pick(100)); break;
      case 9: file += std::string(static_cast<std::size_t>(pick(5)), '\r'); break;
      default: file += "Text mit " + junk(3); break;
    }
    file += pick(8) ? "\r\n" : (pick(2) ? "\n" : "");
  }
  return file;
}

TEST(HelpSystem, RandomFilesGiveOnlyTheirReports) {
  const std::set<std::string> reports = {"Hilfesystem nicht initialisiert!", "Falsche Fensterparameter!",
                                         "Hilfetext nicht gefunden!"};
  std::mt19937 rng(20240611);
  int shown = 0;
  for (int n = 0; n < 1500; ++n) {
    const std::string file = RandomHelpFile(rng);
    FieldRig rig(&file);
    rig.screen.SetColours(14, 1, true);
    const ScreenImage before = rig.Snapshot();
    for (int i = 0; i < 60; ++i) rig.Press(KeyEsc);
    rig.help.HelpBegin();
    bool ok = false;
    ASSERT_NO_THROW(ok = rig.help.ShowHelpTopic("HilfeEingabefeld")) << "case " << n;
    shown += ok ? 1 : 0;
    rig.help.HelpEnd();
    for (const auto& text : ErrorBoxes(rig)) EXPECT_TRUE(reports.count(text)) << "case " << n << ": " << text;
    if (!ok) {
      ASSERT_FALSE(ErrorBoxes(rig).empty()) << "case " << n;
      EXPECT_EQ(ErrorBoxes(rig).back(), "Hilfetext nicht gefunden!") << "case " << n;
    }
    EXPECT_EQ(rig.Snapshot(), before) << "case " << n;
    EXPECT_EQ(rig.windows.Depth(), 0) << "case " << n;
    EXPECT_EQ(rig.pc.runtime.HeapUsed(), 0u) << "case " << n;
  }
  EXPECT_GT(shown, 10);  // the generator reaches the drawing too
}

}  // namespace
}  // namespace kdv

namespace kdv {
namespace {

// The help file of the sample distribution as built: its field topic fits
// the screen and leaves column 3 of rows 2 to 5 free for the arrows.
TEST(ShippedHelpFile, FieldTopicFitsAndLeavesRoomForTheArrows) {
  std::ifstream in(std::string(KDV_BINARY_DIR) + "/dist/SYSHELP.HLP", std::ios::binary);
  ASSERT_TRUE(in) << "the sample distribution is built with the project";
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(file.find("\r\n"), std::string::npos);

  TextFile text;
  text.OpenBytes(file);
  TextReader reader(text);
  int reports = 0;
  const auto topic = FindHelpTopic(reader, "HilfeEingabefeld", [&](int) { ++reports; });
  ASSERT_TRUE(topic);
  EXPECT_EQ(reports, 0);
  EXPECT_GE(topic->x1, 1);
  EXPECT_GE(topic->y1, 1);
  EXPECT_LE(topic->x2, 80);
  EXPECT_LE(topic->y2, 25);
  EXPECT_LE(static_cast<int>(topic->lines.size()), topic->y2 - topic->y1 - 1);
  for (const auto& line : topic->lines) EXPECT_LE(static_cast<int>(line.size()), topic->x2 - topic->x1 - 1) << line;
  ASSERT_GE(topic->lines.size(), 5u);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(topic->lines[i].substr(2, 1), " ") << topic->lines[i];

  FieldRig rig(&file);
  rig.Press(KeyAltH);
  rig.Press(KeyEsc);
  rig.Press(KeyEnter);
  KeyCode exit_key = 0;
  rig.editor.EditField(1, 1, 5, FieldType::Text, false, true, true, "", "", "", exit_key);
  EXPECT_EQ(rig.waits[1].Text(topic->x1 + 3, topic->y1 + 2, 1), "→");
  EXPECT_EQ(rig.waits[1].Text(topic->x1 + 3, topic->y1 + 5, 1), "↓");
  EXPECT_TRUE(ErrorBoxes(rig).empty());
}

}  // namespace
}  // namespace kdv
