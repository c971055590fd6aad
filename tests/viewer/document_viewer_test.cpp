#include "viewer/document_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fieldinput/last_error.h"
#include "platform/base/cp437.h"
#include "support/console_rig.h"
#include "support/golden_screen.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

// Line i of a generated document: its number, then text of varying length.
std::string NumberedLine(int i) {
  std::string line = "Zeile " + std::to_string(i) + ":";
  line += std::string(static_cast<std::size_t>(i % 50), static_cast<char>('a' + i % 26));
  return line;
}

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back(NumberedLine(i));
  return lines;
}

std::string Pad(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The viewer's screen with `lines` from `top` on in the text area: frame with
// title, key help line, blank last row. Code page 437, one text per row.
std::vector<std::string> ExpectedScreen(const std::string& title, const std::vector<std::string>& lines, int top,
                                        int shown) {
  std::vector<std::string> rows;
  std::string row1 = "┌"_cp;
  row1 += std::string(78, static_cast<char>(196)) + std::string("┐"_cp);
  if (!title.empty()) row1.replace(40 - static_cast<int>(title.size()) / 2 - 1, title.size(), title);
  rows.push_back(row1);
  for (int r = 1; r <= DocumentViewer::TextRows; ++r) {
    const int line = top + r - 1;
    const std::string text = r <= shown ? lines[line - 1].substr(0, 78) : "";
    rows.push_back(std::string("│"_cp) + Pad(text, 78) + std::string("│"_cp));
  }
  rows.push_back(std::string("└"_cp) + std::string(78, static_cast<char>(196)) + std::string("┘"_cp));
  rows.push_back(std::string("Bedienung:  [Bild↑] --- [Bild↓] --- [↑] --- [↓] --- [Pos1] --- [Ende] --- [Esc] "_cp));
  rows.push_back(std::string(80, ' '));
  return rows;
}

void ExpectScreen(const VideoBuffer& cells, const std::vector<std::string>& expected) {
  std::vector<std::string> rows;
  for (const std::string& row : expected) rows.push_back(Cp437ToUtf8(row));
  EXPECT_TRUE(ScreenIs(cells, rows));
}

std::string Document(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

PcConfig OnDrive(const test::TempDir& dir, const test::TempDir& c_drive, std::size_t heap_limit = kDefaultHeapLimit) {
  PcConfig c;
  c.heap_limit = heap_limit;
  c.environment = {{"COMSPEC", ""}, {"KORMELDAVINTE_DRIVE_C", c_drive.path()}};
  c.start_directory = dir.path();
  return c;
}

// The viewer on a headless PC whose current directory is a fresh
// temporary drive, in the main screen's colours.
struct ViewerRig {
  explicit ViewerRig(std::size_t heap_limit = kDefaultHeapLimit) : rig(OnDrive(dir, c_drive, heap_limit)) {
    rig.screen.SetColours(14, 1, false);
  }
  test::TempDir dir, c_drive;
  ConsoleRig rig;
  LastError last_error;
  DosServices files{rig.h.pc, last_error};
  DocumentViewer viewer{rig.h.pc, rig.screen, rig.keys, rig.windows, rig.boxes, files};

  // Views the file with the keys given and a final Esc; the frame shown
  // while the viewer waited for that Esc is then in rig.h.display.
  void ViewFile(const std::string& name, std::initializer_list<KeyCode> keys = {}) {
    rig.h.speaker.Clear();
    rig.Press(keys);
    rig.Press(KeyEsc);
    viewer.ViewDocument(name);
    EXPECT_EQ(rig.script().pending(), 0u);
    EXPECT_EQ(rig.h.pc.runtime.HeapUsed(), 0u);
    EXPECT_EQ(rig.windows.Depth(), 0);
  }
  void View(const std::vector<std::string>& lines, std::initializer_list<KeyCode> keys,
            const std::string& name = "QZ7.DOC") {
    dir.Write(name, Document(lines));
    ViewFile(name, keys);
  }
  int Beeps() const { return rig.h.speaker.CountTones(BeepFrequency); }
  const VideoBuffer& Shown() const { return rig.h.display.cells(); }
};

const std::string kTitle = "┤ QZ7.DOC ├"_cp;

TEST(DocumentViewer, EmptyDocumentShowsFrameAndHelpAndLeavesOnlyWithEsc) {
  ViewerRig v;
  v.View({}, {KeyDown, KeyPgDn, KeyEnd, KeyHome, KeyUp, KeyPgUp, 'x', KeyEnter});
  ExpectScreen(v.Shown(), ExpectedScreen(kTitle, {}, 1, 0));
  EXPECT_EQ(v.Beeps(), 0);
  EXPECT_EQ(v.viewer.LineCount(), 0);
  EXPECT_EQ(v.viewer.BottomLine(), 0);
  // Colours: frame and text area in the normal pair, key help inverse, its
  // last cell a blank on cyan, the bottom row in the normal pair.
  EXPECT_EQ(v.Shown().Attr(1, 1), 0x1E);
  EXPECT_EQ(v.Shown().Attr(36, 1), 0x1F);  // title in white
  EXPECT_EQ(v.Shown().Attr(40, 12), 0x1E);
  EXPECT_EQ(v.Shown().Attr(1, 24), 0x70);
  EXPECT_EQ(v.Shown().Attr(79, 24), 0x70);
  EXPECT_EQ(v.Shown().Attr(80, 24), 0x3E);
  EXPECT_EQ(v.Shown().Attr(1, 25), 0x1E);
  EXPECT_EQ(v.Shown().Attr(80, 25), 0x1E);
  EXPECT_FALSE(v.rig.h.display.last().cursor_visible);
  EXPECT_TRUE(v.rig.screen.CursorVisible());
}

TEST(DocumentViewer, TwentyOneLinesUseTheShortDisplay) {
  ViewerRig v;
  const auto lines = Numbered(21);
  v.View(lines, {KeyDown, KeyPgDn, KeyEnd, KeyUp, KeyHome, KeyPgUp});
  ExpectScreen(v.Shown(), ExpectedScreen(kTitle, lines, 1, 21));
  EXPECT_EQ(v.Beeps(), 0);
  EXPECT_EQ(v.viewer.BottomLine(), 21);
}

// Each sequence of keys from the first page, then Esc: the first line shown
// and the beeps heard.
struct Move {
  int lines;
  std::vector<KeyCode> keys;
  int top;
  int beeps;
};

TEST(DocumentViewer, MovesFollowTheTable) {
  const Move moves[] = {
      {22, {KeyDown}, 2, 0},
      {22, {KeyDown, KeyDown}, 2, 1},
      {22, {KeyPgDn}, 2, 0},
      {22, {KeyPgDn, KeyPgUp}, 1, 0},
      {22, {KeyPgDn, KeyPgDn}, 2, 1},
      {22, {KeyUp}, 1, 1},
      {22, {KeyPgUp}, 1, 1},
      {22, {KeyDown, KeyUp}, 1, 0},
      {100, {KeyPgDn}, 21, 0},
      {100, {KeyPgDn, KeyPgDn}, 41, 0},
      {100, {KeyPgDn, KeyPgDn, KeyPgDn}, 61, 0},
      {100, {KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn}, 80, 0},
      {100, {KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn, KeyPgDn}, 80, 1},
      {100, {KeyEnd}, 80, 0},
      {100, {KeyEnd, KeyEnd}, 80, 1},
      {100, {KeyEnd, KeyDown}, 80, 1},
      {100, {KeyEnd, KeyUp}, 79, 0},
      {100, {KeyEnd, KeyHome}, 1, 0},
      {100, {KeyHome}, 1, 1},
      {100, {KeyEnd, KeyPgUp}, 60, 0},
      {100, {KeyPgDn, KeyDown, KeyPgUp}, 2, 0},
      {100, {KeyPgDn, KeyDown, KeyPgUp, KeyPgUp}, 1, 0},
      {100, {KeyPgDn, KeyDown, KeyPgUp, KeyPgUp, KeyPgUp}, 1, 1},
      {100, {KeyDown, KeyDown, KeyDown, KeyUp}, 3, 0},
      {100, {'x', KeyEnter, KeyF1, KeyLeft, KeyRight}, 1, 0},
      {2000, {KeyEnd}, 1480, 0},
      {2000, {KeyEnd, KeyDown, KeyPgDn}, 1480, 2},
  };
  for (const Move& m : moves) {
    ViewerRig v;
    const auto lines = Numbered(m.lines);
    v.dir.Write("QZ7.DOC", Document(lines));
    for (KeyCode k : m.keys) v.rig.Press(k);
    v.rig.Press(KeyEsc);
    v.viewer.ViewDocument("QZ7.DOC");
    SCOPED_TRACE(testing::Message() << m.lines << " lines, " << m.keys.size() << " keys, top " << m.top);
    EXPECT_EQ(v.viewer.TopLine(), m.top);
    EXPECT_EQ(v.viewer.BottomLine(), m.top + 20);
    EXPECT_EQ(v.Beeps(), m.beeps);
    EXPECT_EQ(v.rig.h.pc.runtime.HeapUsed(), 0u);
    ExpectScreen(v.Shown(), ExpectedScreen(kTitle, lines, m.top, 21));
  }
}

// A burst of typed-ahead keys is shown once it is used up, on the screen the
// keys one by one would have left, with the same beeps.
TEST(DocumentViewer, ABurstOfKeysEndsOnTheSameScreenAfterOneFrame) {
  const auto lines = Numbered(1500);
  ViewerRig one_by_one, burst;
  for (ViewerRig* v : {&one_by_one, &burst}) {
    v->dir.Write("QZ7.DOC", Document(lines));
    v->rig.script().SetTypeAhead(v == &burst);
    for (int i = 0; i < 1000; ++i) v->rig.Press(KeyDown);
    for (int i = 0; i < 600; ++i) v->rig.Press(KeyDown);  // past the end: beeps
    v->rig.script().SetTypeAhead(false);
    v->rig.Press(KeyEsc);
    v->viewer.ViewDocument("QZ7.DOC");
  }
  EXPECT_EQ(burst.viewer.TopLine(), 1480);
  EXPECT_EQ(burst.Beeps(), one_by_one.Beeps());
  EXPECT_GT(burst.Beeps(), 0);
  ExpectScreen(burst.Shown(), ExpectedScreen(kTitle, lines, 1480, 21));
  // Beeps still show the screen; apart from them, only the frame before Esc.
  EXPECT_LE(burst.rig.h.display.presents(), 3 + 2 * burst.Beeps());
  EXPECT_GT(one_by_one.rig.h.display.presents(), 1600);
}

TEST(DocumentViewer, LongDocumentsStopAtFifteenHundredLines) {
  ViewerRig v;
  v.View(Numbered(2000), {KeyEnd});
  EXPECT_EQ(v.viewer.LineCount(), MaxDocumentLines);
  EXPECT_EQ(CellBytes(v.Shown(), 2, 22, 11), "Zeile 1500:");
}

TEST(DocumentViewer, LinesKeepToTheirRows) {
  // Lines of 78, 79 and 100 characters, and control bytes: the bell rings
  // and takes no cell, as the console's write has it; those that would move
  // the cursor back or feed a line show as glyphs (a carriage return ends a
  // line in a text file, so it never reaches the screen).
  std::vector<std::string> lines = Numbered(30);
  lines[0] = std::string(78, '7');
  lines[1] = std::string(79, '9');
  lines[2] = std::string(99, 'h') + "!";
  const std::string controls = std::string(
                                   "a\x07"
                                   "b\x08"
                                   "c\x0A"
                                   "d\x1B"
                                   "e\x7F"
                                   "f\x09"
                                   "g") +
                               '\0' + "z";
  lines[3] = controls;
  lines[20] = std::string(79, 'L');           // last row of the text area
  lines[25] = std::string(78, 'x') + "\x07";  // a bell past the right edge
  std::vector<std::string> shown = lines;
  shown[3].erase(1, 1);
  shown[25].pop_back();
  ViewerRig v;
  v.View(lines, {});
  auto expected = ExpectedScreen(kTitle, shown, 1, 21);
  ExpectScreen(v.Shown(), expected);
  EXPECT_EQ(CellBytes(v.Shown(), 2, 5, 17), shown[3] + "   ");
  // The bell of line 4: the console's short tone, waited for.
  ASSERT_EQ(v.rig.h.speaker.tones().size(), 1u);
  EXPECT_EQ(v.rig.h.speaker.tones()[0].hz, 800u);
  EXPECT_EQ(v.rig.h.speaker.tones()[0].duration_ms, 50u);
  // The same lines moved in by single-line steps and page steps; each time
  // a line with a bell is written, it rings.
  ViewerRig down;
  down.View(lines, {KeyEnd, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp, KeyUp});
  ExpectScreen(down.Shown(), ExpectedScreen(kTitle, shown, 1, 21));
  EXPECT_EQ(down.rig.h.speaker.CountTones(800), 3);  // the first page, the last page, line 4 again
  ViewerRig last;
  lines[29] = shown[29] = std::string(79, 'E');
  last.View(lines, {KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown});
  ExpectScreen(last.Shown(), ExpectedScreen(kTitle, shown, 10, 21));
  EXPECT_EQ(last.rig.h.speaker.CountTones(800), 2);  // line 4 on the first page, line 26 moving in
}

// A relative DOS name of exactly `length` characters: 8-letter folders, then
// a file name of 4 to 12 characters.
std::string NameOfLength(std::size_t length) {
  std::string name;
  while (length - name.size() > 12) name += "DDDDDDDD\\";
  const std::size_t rest = length - name.size();
  name += rest <= 8 ? std::string(rest, 'F') : std::string(rest - 4, 'F') + ".DOC";
  return name;
}

std::string HostPath(std::string dos_name) {
  for (char& c : dos_name)
    if (c == '\\') c = '/';
  return dos_name;
}

TEST(DocumentViewer, TitleRuleForLongNames) {
  for (const std::size_t length : {72u, 73u, 79u}) {
    const std::string name = NameOfLength(length);
    ASSERT_EQ(name.size(), length);
    ViewerRig v;
    v.dir.Write(HostPath(name), Document(Numbered(3)));
    v.ViewFile(name);
    const std::string title = length <= 72 ? std::string("┤ "_cp) + name + std::string(" ├"_cp) : "";
    SCOPED_TRACE(name);
    ExpectScreen(v.Shown(), ExpectedScreen(title, Numbered(3), 1, 3));
  }
}

TEST(DocumentViewer, NamesAreCutToSeventyNineCharacters) {
  // The file lies at the 79-character name; the call names it with more.
  const std::string name = NameOfLength(79);
  ViewerRig v;
  v.dir.Write(HostPath(name), Document(Numbered(2)));
  v.ViewFile(name + "XYZ");
  ExpectScreen(v.Shown(), ExpectedScreen("", Numbered(2), 1, 2));
}

TEST(DocumentViewer, MissingFileIsReportedAndNothingElseHappens) {
  for (const std::string name : {"LIZENZ.TXT", "ORDNER"}) {
    ViewerRig v;
    v.dir.Mkdir("ORDNER");  // a directory is no document
    v.rig.screen.SetColours(14, 1, true);
    v.rig.h.pc.console.GotoXY(30, 12);
    const ScreenImage before = v.rig.Snapshot();
    v.ViewFile(name, {KeyEnter, KeyDown});
    const std::string text = "Ich kann die Datei " + name + " nicht finden!";
    const VideoBuffer& shown = v.Shown();
    EXPECT_EQ(CellBytes(shown, 16, 18, 1), std::string("┌"_cp)) << name;
    EXPECT_EQ(CellBytes(shown, 19, 19, static_cast<int>(text.size())), text) << name;
    EXPECT_EQ(CellBytes(shown, 16 + static_cast<int>(text.size()) + 6, 18, 1), std::string("┐"_cp)) << name;
    EXPECT_EQ(CellBytes(shown, 25, 25, 5), std::string(5, ' ')) << "no loading note";
    EXPECT_EQ(v.Beeps(), 1);
    EXPECT_EQ(v.rig.Snapshot(), before);
    EXPECT_EQ(v.rig.h.pc.console.WhereX(), 30);
    EXPECT_EQ(v.rig.h.pc.console.WhereY(), 12);
  }
}

TEST(DocumentViewer, OutsideInputStaysInsideTheTextArea) {
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) % 256 == 26 ? 0 : (i * 37) % 256);
  std::string lone_lfs;
  for (int i = 0; i < 500; ++i) lone_lfs += "Zeile " + std::to_string(i) + "\n";
  struct Case {
    const char* what;
    std::string bytes;
    int lines;
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"binary", binary, -1},
      {"lone line feeds", lone_lfs, 1},
      {"100,000 characters", std::string(100000, 'x') + "\r\nzwei\r\n", 2},
      {"Ctrl-Z",
       "eins\r\nzwei\x1a"
       "drei\r\nvier\r\n",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerRig v;
    v.dir.Write("QZ7.DOC", c.bytes);
    v.ViewFile("QZ7.DOC", {KeyEnd, KeyDown, KeyPgUp, KeyUp});
    if (c.lines >= 0) {
      EXPECT_EQ(v.viewer.LineCount(), c.lines);
    }
    // Frame, key help line and bottom row untouched by whatever the lines hold.
    const auto frame = ExpectedScreen(kTitle, {}, 1, 0);
    for (int row : {1, 23, 24, 25})
      EXPECT_EQ(CellBytes(v.Shown(), 1, row, kScreenColumns), frame[row - 1]) << "row " << row;
    for (int row = 2; row <= 22; ++row) {
      EXPECT_EQ(CellBytes(v.Shown(), 1, row, 1), std::string("│"_cp)) << "row " << row;
      EXPECT_EQ(CellBytes(v.Shown(), 80, row, 1), std::string("│"_cp)) << "row " << row;
    }
  }
  ViewerRig v;
  v.dir.Write("QZ7.DOC", lone_lfs);
  v.ViewFile("QZ7.DOC");
  EXPECT_EQ(CellBytes(v.Shown(), 2, 2, 17), std::string("Zeile 0\nZeile 1\nZ"));
  ViewerRig w;
  w.dir.Write("QZ7.DOC", std::string(100000, 'x') + "\r\nzwei\r\n");
  w.ViewFile("QZ7.DOC");
  ExpectScreen(w.Shown(), ExpectedScreen(kTitle, {std::string(79, 'x'), "zwei"}, 1, 2));
}

// Bytes this process has read from files so far.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

TEST(DocumentViewer, AHugeFileIsReadOnlyAsFarAsItsFirstLines) {
  ViewerRig v;
  const std::string path = v.dir.Write("QZ7.DOC", Document(Numbered(1600)));
  std::filesystem::resize_file(path, 1ull << 30);  // 1 GB, the rest a sparse hole
  const long long before = BytesRead();
  v.ViewFile("QZ7.DOC", {KeyEnd});
  const long long read = BytesRead() - before;
  EXPECT_EQ(v.viewer.LineCount(), MaxDocumentLines);
  EXPECT_EQ(CellBytes(v.Shown(), 2, 22, 11), "Zeile 1500:");
  if (before < 0) GTEST_SKIP() << "no read counter here";
  EXPECT_LT(read, 1 << 20);
}

TEST(DocumentViewer, EscRestoresScreenCursorAndWindow) {
  ViewerRig v;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      v.rig.h.pc.video.Char(col, row) = static_cast<std::uint8_t>('A' + (col * row) % 26);
      v.rig.h.pc.video.Attr(col, row) = static_cast<std::uint8_t>((col + row * 3) & 0x7F);
    }
  v.rig.h.pc.console.GotoXY(7, 9);
  const ScreenImage before = v.rig.Snapshot();
  v.View(Numbered(300), {KeyPgDn, KeyDown, KeyEnd, KeyUp});
  EXPECT_EQ(v.rig.Snapshot(), before);
  EXPECT_EQ(v.rig.h.pc.console.WhereX(), 7);
  EXPECT_EQ(v.rig.h.pc.console.WhereY(), 9);
  const WindowRect& w = v.rig.windows.CurrentWindow();
  EXPECT_EQ(std::vector<int>({w.x1, w.y1, w.x2, w.y2}), std::vector<int>({1, 1, 80, 25}));
  EXPECT_EQ(v.rig.h.pc.console.WindowBottom(), 25);
  EXPECT_TRUE(v.rig.screen.CursorVisible());
  // A second call starts afresh at line 1.
  v.View(Numbered(300), {});
  EXPECT_EQ(v.viewer.TopLine(), 1);
}

TEST(DocumentViewer, ExhaustedHeapStopsWhileTheLoadingNoteShows) {
  // Room for the screen image and ten lines: the eleventh is run-time error 203.
  ViewerRig v(kVideoBufferBytes + 10 * DocumentViewer::LineBlockSize);
  v.dir.Write("QZ7.DOC", Document(Numbered(11)));
  try {
    v.viewer.ViewDocument("QZ7.DOC");
    FAIL() << "no stop";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, kHeapOverflow);
  }
  EXPECT_EQ(v.rig.h.Text(25, 25, 29), "╡ Einen Augenblick bitte... ╞");
  EXPECT_EQ(Cp437ToUtf8(CellBytes(v.Shown(), 25, 25, 29)), "╡ Einen Augenblick bitte... ╞");
  EXPECT_EQ(v.rig.h.Attr(25, 25), 0x1E);
  // Exactly 1500 lines fit besides the image at the real limit.
  ViewerRig full(kVideoBufferBytes + MaxDocumentLines * DocumentViewer::LineBlockSize);
  full.dir.Write("QZ7.DOC", Document(Numbered(1700)));
  full.ViewFile("QZ7.DOC");
  EXPECT_EQ(full.viewer.LineCount(), MaxDocumentLines);
}

}  // namespace
}  // namespace kdv
