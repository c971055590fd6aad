// The sample distribution as the build writes it: file set, DOS text form,
// the control file's columns, the help topic's arrow column, the program's
// machine code; and the build tool refusing broken masters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/credits.h"
#include "app/main_screen.h"
#include "platform/base/cp437.h"
#include "support/console_rig.h"

namespace kdv {
namespace {

namespace fs = std::filesystem;

// Output of the build, so the distribution has to be built before these tests run. They only read
// it; the tool tests write to a directory of their own.
const fs::path kDist = fs::path(KDV_BINARY_DIR) / "dist";
// The base class is constructed before main, so the screen handed to MainScreen already exists.
struct MainScreenRig : ConsoleRig {
  MainScreenRig() : main(screen) {
    screen.SetColours(14, 1, true);
    screen.NormalColours() = {14, 1};
  }
  MainScreen main;
};

// QZ7.COM is left out because it is machine code, whose bytes would fail the text checks.
const char* const kTextFiles[] = {"QZ7.DOC", "LIZENZ.TXT", "REGISTER.TXT", "SYSHELP.HLP", "STANDARD.DT"};

// Binary mode keeps CR LF as it stands in the file. A file that cannot be opened reads as an empty
// string.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lines of a DOS text file, split at CR LF (line ends removed).
std::vector<std::string> DosLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A closing CR LF adds no empty line at the end: "a\r\n\r\nb\r\n" gives "a", "" and "b". A last
  // line without CR LF is still taken, and empty input gives no lines.
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(Distribution, TextFilesAreCodePage437WithCrLf) {
  for (const char* name : kTextFiles) {
    SCOPED_TRACE(name);
    const std::string bytes = Slurp(kDist / name);
    ASSERT_FALSE(bytes.empty());
    // Keeps size() - 2 below from wrapping round, which would make substr throw.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Plain char may be signed; without the cast the bytes from 128 up, umlauts among them,
      // would be negative and fail the b >= 32 check.
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == '\r') {
        ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at " << i;
      } else if (b == '\n') {
        ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at " << i;
      } else {
        // Tabs fail here too: CR and LF are the only control bytes let through, and the two
        // branches above accept them only as a pair.
        ASSERT_TRUE(b >= 32 && b != 127) << "control byte " << int(b) << " at " << i;
      }
    }
    // No UTF-8 left over: a lead byte C3 followed by a continuation byte
    // would be how UTF-8 writes the German letters.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
      ASSERT_FALSE(static_cast<unsigned char>(bytes[i]) == 0xC3 &&
                   (static_cast<unsigned char>(bytes[i + 1]) & 0xC0) == 0x80)
          << "UTF-8 sequence at " << i;
  }
  // The manual is German: ü is byte 129 in code page 437.
  EXPECT_NE(Slurp(kDist / "QZ7.DOC").find('\x81'), std::string::npos);
}

TEST(Distribution, DocumentsFitTheViewer) {
  const auto manual = DosLines(Slurp(kDist / "QZ7.DOC"));
  EXPECT_GE(manual.size(), 150u);
  EXPECT_LE(manual.size(), 400u);
  for (const char* name : {"QZ7.DOC", "LIZENZ.TXT", "REGISTER.TXT"}) {
    // Lengths are counted in code page 437 bytes, one for each character. At 76 they stay below
    // the 79 characters the viewer stores of a line, so nothing is cut on loading.
    const auto lines = DosLines(Slurp(kDist / name));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_LE(lines[i].size(), 76u) << name << " line " << i + 1;
  }
}

TEST(Distribution, ControlFileHas44LinesInFixedColumns) {
  const auto lines = DosLines(Slurp(kDist / "STANDARD.DT"));
  // LoadControlFile keeps the built-in values when the file has fewer than 44 lines and reads none
  // after the 44th. The indexing below relies on this count as well.
  ASSERT_EQ(lines.size(), 44u);
  EXPECT_FALSE(lines[0].empty());
  EXPECT_NE(lines[0].find("RD 9"), std::string::npos);  // our own printer model
  // The function names, in the order the printer control table holds them.
  const char* const names[] = {"Drucker normieren",
                               "Papierenderkennung ein",
                               "Papierenderkennung aus",
                               "Seitenvorschub",
                               "Perforation überspr. aus",
                               "Perforation n Zeilen überspr.",
                               "Normalschrift ein",
                               "Eliteschrift ein",
                               "Eliteschrift aus",
                               "Gedehnte Schrift ein",
                               "Gedehnte Schrift aus",
                               "Kleinschrift ein",
                               "Kleinschrift aus",
                               "Fettdruck ein",
                               "Fettdruck aus",
                               "Doppeldruck ein",
                               "Doppeldruck aus",
                               "Italic ein",
                               "Italic aus",
                               "Druckrichtung unidirektional",
                               "Druckrichtung bidirektional",
                               "Linker Rand auf Grad n",
                               "Rechter Rand auf Grad n",
                               "Zeilenabstand auf n/72 Zoll",
                               "Formularlänge auf n Zeilen",
                               "Formularlänge auf n Zoll",
                               "Langsamdruck ein",
                               "Langsamdruck aus",
                               "Zeichensatz USA",
                               "Zeichensatz France",
                               "Zeichensatz Germany",
                               "Zeichensatz England",
                               "Zeichensatz Sweden",
                               "Zeichensatz Italy",
                               "Zeichensatz Spain",
                               "Unterstreichen ein",
                               "Unterstreichen aus",
                               "Schönschrift (LQ) ein",
                               "Schönschrift (LQ) aus",
                               "Hochstellung ein",
                               "Hochstellung aus",
                               "Tiefstellung ein",
                               "Tiefstellung aus"};
  // One name for each line after the model name, so names[k - 1] stays in range for k from 1 to
  // 43.
  static_assert(std::size(names) == 43);
  for (std::size_t k = 1; k < 44; ++k) {
    const std::string& l = lines[k];
    SCOPED_TRACE("line " + std::to_string(k + 1) + ": " + l);
    // The shortest function line ApplyControlLine takes; it also makes reading l[31] below valid.
    ASSERT_GE(l.size(), 32u);
    EXPECT_LE(l.size(), 79u);
    // Conversion has to come before padding, since ü is two bytes in UTF-8 and one in code page
    // 437. "Perforation überspr. aus" has 24 characters and needs 5 blanks to reach 29; padded as
    // UTF-8 it would get only 4.
    std::string name = Utf8ToCp437(names[k - 1]);
    name.resize(29, ' ');
    EXPECT_EQ(l.substr(0, 29), name);
    EXPECT_EQ(l[29], ':');
    EXPECT_EQ(l[30], ' ');
    // Column 32. With a blank or "-" here ApplyControlLine would pass over the line and leave the
    // built-in entry in the table.
    EXPECT_NE(l[31], ' ');
    EXPECT_NE(l[31], '-');
    EXPECT_NE(l.back(), ' ');
  }
}

TEST(Distribution, HelpTopicLeavesTheArrowColumnFree) {
  const auto lines = DosLines(Slurp(kDist / "SYSHELP.HLP"));
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != "#HilfeEingabefeld") ++at;
  // A topic is its name line, the window line at + 1, two further lines, and then the text from at
  // + 4 up to "#end".
  ASSERT_LT(at + 4, lines.size()) << "topic HilfeEingabefeld missing";
  // The zeros make a window line that does not parse fail the range check below.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  std::istringstream(lines[at + 1]) >> x1 >> y1 >> x2 >> y2;
  ASSERT_TRUE(x1 >= 1 && y1 >= 1 && x2 <= 80 && y2 <= 25 && x1 < x2 && y1 < y2) << lines[at + 1];
  std::vector<std::string> text;
  for (std::size_t i = at + 4; i < lines.size() && lines[i] != "#end"; ++i) text.push_back(lines[i]);
  // The frame takes a row and a column on each side: a window "10 3 70 22" leaves 22 - 3 - 1 = 18
  // rows and 70 - 10 - 1 = 59 columns. The order of the corners checked above keeps both
  // differences from going negative before the cast.
  ASSERT_LE(text.size(), static_cast<std::size_t>(y2 - y1 - 1));
  ASSERT_GE(text.size(), 5u);
  for (const auto& t : text) EXPECT_LE(t.size(), static_cast<std::size_t>(x2 - x1 - 1)) << t;
  const char* const directions[] = {"rechts", "links", "oben", "unten"};
  // Rows count from 1 and text from 0: row 2 is text[1] and goes with directions[0], "rechts". Row
  // 5 reads text[4], hence the demand for five lines above. The arrow column is the third, index
  // 2.
  for (int row = 2; row <= 5; ++row) {
    ASSERT_GE(text[row - 1].size(), 3u);
    EXPECT_EQ(text[row - 1][2], ' ') << "row " << row;
    EXPECT_NE(text[row - 1].find(directions[row - 2]), std::string::npos) << text[row - 1];
  }
}

// The program, read the way the CPU runs it: a short jump over the text,
// then AH=09h with DX on the text, and the exit call as the last bytes.
TEST(Distribution, ProgramPrintsItsGreetingAndExits) {
  const std::string com = Slurp(kDist / "QZ7.COM");
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(com.at(i)); };
  ASSERT_GE(com.size(), 14u);
  ASSERT_EQ(at(0), 0xEB);  // jmp short
  // The jump distance counts from the end of the two-byte jump: a distance of 48 puts the code at
  // offset 50, and the file must then be 62 bytes long. The 12 bytes are five instructions of 2,
  // 3, 2, 3 and 2 bytes.
  const std::size_t code = 2 + at(1);
  ASSERT_EQ(code + 12, com.size());
  const std::string expected_tail("\xB4\x09\xBA", 3);
  EXPECT_EQ(com.substr(code, 3), expected_tail);  // mov ah, 09h; mov dx, ...
  // The address is stored low byte first, and DOS loads a COM program at offset 100h, so the bytes
  // 02 01 mean 102h, file offset 2. An address below 100h wraps to a huge value and fails the
  // check against code.
  const std::size_t text = at(code + 3) + 256 * at(code + 4) - 0x100;
  // The length is given because the bytes include a zero, at which a plain C string would end.
  EXPECT_EQ(com.substr(code + 5), std::string("\xCD\x21\xB8\x00\x4C\xCD\x21", 7));
  ASSERT_LT(text, code);
  // Function 09h prints up to the "$" without showing it. If there is none, find returns npos,
  // which fails the next check.
  const std::size_t dollar = com.find('$', text);
  ASSERT_LT(dollar, code);
  const std::string greeting = com.substr(text, dollar - text);
  EXPECT_NE(greeting.find("KORMELDAVINTE"), std::string::npos);
  EXPECT_EQ(greeting.substr(greeting.size() - 2), "\r\n");
}

TEST(Distribution, TitleScreenShowsTheCreditsInsideTheFrame) {
  MainScreenRig rig;
  rig.main.Redraw();
  // Column and row of each credit line, counted from 1.
  const int places[6][2] = {{23, 10}, {23, 11}, {23, 12}, {28, 13}, {29, 14}, {29, 15}};
  for (int i = 0; i < 6; ++i) {
    const std::string text = Cp437ToUtf8(kCreditLines[i]);
    // The width comes from the code page 437 text, where bytes equal columns; the UTF-8 form
    // compared with it can be longer in bytes.
    EXPECT_EQ(rig.h.Text(places[i][0], places[i][1], static_cast<int>(kCreditLines[i].size())), text) << i;
  }
  EXPECT_NE(rig.h.Text(23, 10, 40).find("Bitkontor Quarzhausen"), std::string::npos);
  EXPECT_EQ(rig.h.Text(23, 11, 35), std::string(35, ' '));
  // The right side of the frame must survive in each credit row; a credit line running too far
  // would overwrite it.
  for (int row = 10; row <= 15; ++row) EXPECT_EQ(rig.h.Text(79, row, 1), "║") << row;
}

// The build tool: the real masters give exactly the build's files; each
// fault in a master fails the tool and leaves nothing written.
class MkDist : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path keeps the tests of this fixture apart when they run at the same
    // time.
    root_ =
        fs::temp_directory_path() / ("kdv_mkdist_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                     "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left, so that old output cannot pass for new.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // The tests edit this copy, so the masters in the source tree stay as they are.
    fs::copy(fs::path(KDV_SOURCE_DIR) / "dist", root_ / "dist", fs::copy_options::recursive);
  }
  void TearDown() override { fs::remove_all(root_); }
  int Run() {
    // The quotes keep paths with blanks whole for the shell. Error output is dropped because most
    // runs are meant to fail; callers look only at whether the status is zero.
    const std::string cmd = "'" + (fs::path(KDV_BINARY_DIR) / "kdv_mkdist").string() + "' '" +
                            (root_ / "dist").string() + "' '" + (root_ / "out").string() + "' 2>/dev/null";
    return std::system(cmd.c_str());
  }
  void Edit(const std::string& file, const std::function<void(std::string&)>& change) {
    const fs::path p = root_ / "dist" / "text" / file;
    std::string s = Slurp(p);
    change(s);
    // The temporary stream is closed at the end of the statement, so the edited master is complete
    // on disk before Run starts the tool.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << s;
  }
  fs::path root_;
};

// Also the control for the test below: the same copy passes unedited, so a failure there comes
// from the edit.
TEST_F(MkDist, RealMastersGiveTheBuiltFiles) {
  ASSERT_EQ(Run(), 0);
  for (const char* name : {"QZ7.DOC", "LIZENZ.TXT", "REGISTER.TXT", "SYSHELP.HLP", "STANDARD.DT", "QZ7.COM"})
    EXPECT_EQ(Slurp(root_ / "out" / name), Slurp(kDist / name)) << name;
}

TEST_F(MkDist, BrokenMastersFailTheBuild) {
  auto replace = [](std::string from, std::string to) {
    // Captured by value, since the returned function outlives the parameters of replace.
    return [from, to](std::string& s) {
      const auto at = s.find(from);
      // A text no longer found in the master is reported here; otherwise the case would run on an
      // unchanged file. The ASSERT leaves only this function, and the loop goes on with its
      // checks.
      ASSERT_NE(at, std::string::npos) << from;
      s.replace(at, from.size(), to);
    };
  };
  // Each case breaks one rule, often just past its limit: 77 characters against 76, 43 and 45
  // lines against 44, column 81 against 80. Shrinking the window to "10 3 50 22" leaves 39 text
  // columns, and "10 8 70 22" leaves 13 rows.
  const struct {
    const char* what;
    const char* file;
    std::function<void(std::string&)> change;
  } cases[] = {
      {"a character code page 437 lacks", "LIZENZ.TXT", [](std::string& s) { s += "Preis: 10 \u20AC\n"; }},
      {"an arrow glyph that is a control code", "QZ7.DOC", [](std::string& s) { s += "Weiter \u2192 hier\n"; }},
      {"a 77-character document line", "QZ7.DOC", [](std::string& s) { s += std::string(77, 'x') + "\n"; }},
      {"a CR in a master", "REGISTER.TXT", [](std::string& s) { s += "Zeile\r\n"; }},
      {"a control file of 43 lines", "STANDARD.DT", [](std::string& s) { s.erase(s.rfind("Tiefstellung aus")); }},
      {"a control file of 45 lines", "STANDARD.DT",
       [](std::string& s) { s += "Noch eine Zeile              : 27 1\n"; }},
      {"the colon in column 29", "STANDARD.DT",
       replace("Fettdruck ein                :", "Fettdruck ein               : ")},
      {"a blank in column 32", "STANDARD.DT",
       replace("Fettdruck ein                : 27", "Fettdruck ein                :  27")},
      {"a code above 255", "STANDARD.DT", replace(": 27 98 1", ": 27 980 1")},
      {"a help window narrower than its text", "SysHelp.Hlp", replace("10 3 70 22", "10 3 50 22")},
      {"a help window with too few rows", "SysHelp.Hlp", replace("10 3 70 22", "10 8 70 22")},
      {"a help window off the screen", "SysHelp.Hlp", replace("10 3 70 22", "10 3 81 22")},
      {"the arrow column taken", "SysHelp.Hlp",
       replace(" [ ]      Cursor ein Zeichen nach links", " [<]      Cursor ein Zeichen nach links")},
      {"a help topic without #end", "SysHelp.Hlp", replace("\n#end\n", "\n#END\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh masters for each case: an edit left over from the case before would make the tool fail
    // whatever this one changes. The old output goes too, so that the last check speaks for this
    // run alone.
    fs::remove_all(root_ / "dist");
    fs::remove_all(root_ / "out");
    fs::copy(fs::path(KDV_SOURCE_DIR) / "dist", root_ / "dist", fs::copy_options::recursive);
    Edit(c.file, c.change);
    EXPECT_NE(Run(), 0);
    EXPECT_FALSE(fs::exists(root_ / "out"));
  }
}

}  // namespace
}  // namespace kdv
