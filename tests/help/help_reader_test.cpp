#include "help/help_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kdv {
namespace {

// Joins lines with CR LF, as the help file is written.
std::string Dos(const std::vector<std::string>& lines) {
  // The last line gets its CR LF too, so a test of an unfinished last line has to spell out its
  // bytes.
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// What one search gave: the topic, empty if none was usable, and the codes passed to the callback
// in their order.
struct Search {
  std::optional<HelpTopic> topic;
  std::vector<int> reports;
};

// The name goes in without the "#" that the marker line in the file carries.
Search Find(const std::string& file, const std::string& name = "HilfeEingabefeld") {
  TextFile text;
  text.OpenBytes(file);
  TextReader in(text);
  Search s;
  s.topic = FindHelpTopic(in, name, [&](int code) { s.reports.push_back(code); });
  return s;
}

// "lines" counts the text lines alone: with 2 the result has seven entries, namely marker, window,
// title, footer, two texts and the end. The marker is used as given, so the caller writes the "#".
std::vector<std::string> Topic(const std::string& marker, const std::string& window, int lines,
                               const std::string& end = "#end") {
  std::vector<std::string> t = {marker, window, "Titel", "Fuss"};
  for (int i = 1; i <= lines; ++i) t.push_back("Zeile " + std::to_string(i));
  t.push_back(end);
  return t;
}

TEST(TextReader, LineEndsAndEndOfFile) {
  TextFile text;
  // CR ends a line and takes a directly following LF with it. So "cd" ends at a lone CR, and in
  // "y\r\r\n" the first CR ends "x\ny" while the CR LF after it makes an empty line.
  text.OpenBytes("ab\r\ncd\rx\ny\r\r\n\x1Azz");
  TextReader in(text);
  EXPECT_EQ(in.ReadLine(79), "ab");
  EXPECT_EQ(in.ReadLine(79), "cd");
  EXPECT_EQ(in.ReadLine(79), "x\ny");  // a lone line feed is a character
  EXPECT_EQ(in.ReadLine(79), "");
  EXPECT_TRUE(in.Eof());  // Ctrl-Z ends the file
  // Reading past the end gives an empty string and no error.
  EXPECT_EQ(in.ReadLine(79), "");
}

TEST(TextReader, LongLinesAreCutAndTheRestSkipped) {
  TextFile text;
  // The 4921 characters beyond the limit are dropped up to the line end; otherwise the second read
  // would return more of them instead of "next".
  text.OpenBytes(std::string(5000, 'a') + "\r\nnext");
  TextReader in(text);
  EXPECT_EQ(in.ReadLine(79), std::string(79, 'a'));
  EXPECT_EQ(in.ReadLine(79), "next");
  EXPECT_TRUE(in.Eof());
}

TEST(TextReader, NumbersSkipBlanksAndLineEnds) {
  TextFile text;
  // Blanks, tabs and empty lines separate the numbers, and a sign is accepted. A failed read still
  // moves past its word, which is why 7 can follow "x5".
  text.OpenBytes("  12\t-3 \r\n\r\n +4 x5 7");
  TextReader in(text);
  std::int32_t v = 0;
  ASSERT_TRUE(in.ReadInteger(v));
  EXPECT_EQ(v, 12);
  ASSERT_TRUE(in.ReadInteger(v));
  EXPECT_EQ(v, -3);
  ASSERT_TRUE(in.ReadInteger(v));
  EXPECT_EQ(v, 4);
  EXPECT_FALSE(in.ReadInteger(v));  // "x5" is consumed
  ASSERT_TRUE(in.ReadInteger(v));
  EXPECT_EQ(v, 7);
  EXPECT_FALSE(in.ReadInteger(v));  // end of file
}

TEST(HelpTopicSearch, FindsEitherOfTwoTopicsAndIgnoresTheLinesBetween) {
  // An "#end" outside a topic must not stop the search.
  std::vector<std::string> file = {"Vorspann", "#end"};
  auto a = Topic("#Erstes", "1 2 30 10", 2);
  auto b = Topic("#HilfeEingabefeld", "5 6 50 20", 3);
  file.insert(file.end(), a.begin(), a.end());
  file.push_back("zwischen den Themen");
  file.insert(file.end(), b.begin(), b.end());

  auto s = Find(Dos(file));
  ASSERT_TRUE(s.topic);
  EXPECT_TRUE(s.reports.empty());
  EXPECT_EQ(s.topic->x1, 5);
  EXPECT_EQ(s.topic->y1, 6);
  EXPECT_EQ(s.topic->x2, 50);
  EXPECT_EQ(s.topic->y2, 20);
  EXPECT_EQ(s.topic->title, "Titel");
  EXPECT_EQ(s.topic->footer, "Fuss");
  EXPECT_EQ(s.topic->lines, (std::vector<std::string>{"Zeile 1", "Zeile 2", "Zeile 3"}));

  // The search stops at the end of the first match, so the later topic adds nothing to these two
  // lines.
  s = Find(Dos(file), "Erstes");
  ASSERT_TRUE(s.topic);
  EXPECT_EQ(s.topic->lines.size(), 2u);
  EXPECT_EQ(s.topic->x2, 30);
}

TEST(HelpTopicSearch, MarkerMustMatchTheWholeLine) {
  // Differences in case, blanks, a missing "#" and a longer name all fail. A topic that is not
  // there yields no report from the reader; the caller sees just the empty result.
  for (const std::string marker : {"#hilfeeingabefeld", "#HilfeEingabefeld ", "# HilfeEingabefeld", "HilfeEingabefeld",
                                   " #HilfeEingabefeld", "#HilfeEingabefeld2"}) {
    auto s = Find(Dos(Topic(marker, "1 1 40 10", 1)));
    EXPECT_FALSE(s.topic) << '"' << marker << '"';
    EXPECT_TRUE(s.reports.empty());
  }
}

TEST(HelpTopicSearch, EndMarkerInCapitalsIsAText) {
  // With "#END" the topic is still open when the file ends, so there is none. Once a real "#end"
  // follows, the same line counts as text.
  auto t = Topic("#HilfeEingabefeld", "1 1 40 10", 1, "#END");
  EXPECT_FALSE(Find(Dos(t)).topic);
  t.push_back("noch eine Zeile");
  t.push_back("#end");
  auto s = Find(Dos(t));
  ASSERT_TRUE(s.topic);
  EXPECT_EQ(s.topic->lines, (std::vector<std::string>{"Zeile 1", "#END", "noch eine Zeile"}));
  // "#end " with a blank and "#ende" are texts too.
  EXPECT_FALSE(Find(Dos(Topic("#HilfeEingabefeld", "1 1 40 10", 1, "#end "))).topic);
  EXPECT_FALSE(Find(Dos(Topic("#HilfeEingabefeld", "1 1 40 10", 1, "#ende"))).topic);
}

TEST(HelpTopicSearch, TitleFooterAndLinesAreCutTo79Characters) {
  const std::string t79(79, 'T'), f79(79, 'F'), z79(79, 'z'), y79(79, 'y');
  auto s = Find(Dos(
      {"#HilfeEingabefeld", "1 1 40 10", t79 + "itel", f79 + "F", z79, y79 + std::string(21, 'y'), "Zeile", "#end"}));
  ASSERT_TRUE(s.topic);
  EXPECT_EQ(s.topic->title, t79);
  EXPECT_EQ(s.topic->footer, f79);
  // A line of exactly 79 stays whole; of a longer one the rest is skipped
  // and not taken for the next line.
  EXPECT_EQ(s.topic->lines, (std::vector<std::string>{z79, y79, "Zeile"}));
}

TEST(HelpTopicSearch, LineLimit) {
  // 22 text lines are the most a topic may have; with 23 it is dropped whole and not shortened.
  struct Case {
    int lines;
    bool found;
  } cases[] = {{0, true}, {1, true}, {22, true}, {23, false}, {24, false}, {200, false}};
  for (const auto& c : cases) {
    auto s = Find(Dos(Topic("#HilfeEingabefeld", "1 1 80 25", c.lines)));
    EXPECT_EQ(s.topic.has_value(), c.found) << c.lines;
    if (s.topic) {
      EXPECT_EQ(s.topic->lines.size(), static_cast<std::size_t>(c.lines));
    }
  }
  // A too long topic followed by a good one of the same name: the second is shown.
  auto file = Topic("#HilfeEingabefeld", "1 1 80 25", 24);
  auto good = Topic("#HilfeEingabefeld", "2 2 70 20", 1);
  file.insert(file.end(), good.begin(), good.end());
  auto s = Find(Dos(file));
  ASSERT_TRUE(s.topic);
  // The dropped topic has 1 here and the good one 2, so x1 tells which was returned.
  EXPECT_EQ(s.topic->x1, 2);
}

TEST(HelpTopicSearch, NumbersMaySpreadOverLines) {
  // The fourth number, 20, stands on the next line. The title is then read from the line after
  // that one.
  auto s = Find(Dos({"#HilfeEingabefeld", "10 5 60", "  20  ", "Der Titel", "Der Fuss", "Text", "#end"}));
  ASSERT_TRUE(s.topic);
  EXPECT_EQ(s.topic->y2, 20);
  EXPECT_EQ(s.topic->title, "Der Titel");
  EXPECT_EQ(s.topic->footer, "Der Fuss");
  EXPECT_EQ(s.topic->lines, std::vector<std::string>{"Text"});

  // The rest of the line after the fourth number is skipped.
  s = Find(Dos({"#HilfeEingabefeld", "1 2 3 4 5 sechs", "T", "F", "#end"}));
  ASSERT_TRUE(s.topic);
  EXPECT_EQ(s.topic->title, "T");
  EXPECT_TRUE(s.topic->lines.empty());
}

TEST(HelpTopicSearch, BadWindowLines) {
  // A marker whose four numbers cannot be read gives one report, however many words are wrong: "a
  // b c d" counts once. The last file has two such markers and so two reports. 99999999999 fails
  // because it does not fit 32 bits.
  struct Case {
    std::vector<std::string> file;
    int reports;
  } cases[] = {
      {{"#HilfeEingabefeld", "a b c d", "T", "F", "x", "#end"}, 1},
      {{"#HilfeEingabefeld", "1 2 3", "T", "F", "#end"}, 1},  // "T" is no number
      {{"#HilfeEingabefeld", "1 2 3,5 4", "T", "F", "#end"}, 1},
      {{"#HilfeEingabefeld", "1 2 3 99999999999", "T", "F", "#end"}, 1},
      {{"#HilfeEingabefeld", "1 2 3"}, 1},  // the end of the file before the fourth
      {{"#HilfeEingabefeld"}, 1},
      {{"#HilfeEingabefeld", "a", "T", "F", "#end", "#HilfeEingabefeld", "b", "#end"}, 2},
  };
  for (const auto& c : cases) {
    auto s = Find(Dos(c.file));
    // Names the window line in the message, or the marker if the file has one line, as 1 % 1 is 0.
    EXPECT_FALSE(s.topic) << c.file[1 % c.file.size()];
    EXPECT_EQ(s.reports, std::vector<int>(c.reports, kHelpBadWindow)) << c.file[1 % c.file.size()];
  }
  // A bad window line, then a good topic of the same name.
  auto s = Find(Dos({"#HilfeEingabefeld", "x y", "#HilfeEingabefeld", "3 3 40 12", "", "", "Hallo", "#end"}));
  ASSERT_TRUE(s.topic);
  EXPECT_EQ(s.reports, std::vector<int>{kHelpBadWindow});
  EXPECT_EQ(s.topic->title, "");
  EXPECT_EQ(s.topic->lines, std::vector<std::string>{"Hallo"});
}

TEST(HelpTopicSearch, CornersAreKeptAsBytes) {
  // The corners are taken modulo 256: -1 becomes 255, 256 becomes 0 and 300 becomes 44. The reader
  // accepts them, so a found topic need not fit the screen.
  auto s = Find(Dos({"#HilfeEingabefeld", "-1 256 300 0", "", "", "#end"}));
  ASSERT_TRUE(s.topic);
  EXPECT_EQ(s.topic->x1, 255);
  EXPECT_EQ(s.topic->y1, 0);
  EXPECT_EQ(s.topic->x2, 44);
  EXPECT_EQ(s.topic->y2, 0);
}

TEST(HelpTopicSearch, OddFiles) {
  EXPECT_FALSE(Find("").topic);
  // Ctrl-Z as the first byte ends the file before the marker.
  EXPECT_FALSE(Find("\x1A#HilfeEingabefeld\r\n1 1 9 9\r\n\r\n\r\n#end\r\n").topic);
  // Without any line end the file is one line.
  EXPECT_FALSE(Find("#HilfeEingabefeld\n1 1 9 9\n\n\n#end\n").topic);
  // The last "#end" needs no line end.
  EXPECT_TRUE(Find("#HilfeEingabefeld\r\n1 1 9 9\r\n\r\n\r\n#end").topic);
  // A long marker line is cut to 79 characters and cannot match a short name.
  EXPECT_FALSE(Find(Dos(Topic("#HilfeEingabefeld" + std::string(100, ' '), "1 1 9 9", 1))).topic);
}

}  // namespace
}  // namespace kdv
