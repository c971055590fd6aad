#include "platform/terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/base/cp437.h"
#include "platform/host/video_buffer.h"
#include "platform/terminal/cell_style.h"
#include "platform/terminal/pty_screen.h"
#include "platform/terminal/vt_screen.h"

namespace kdv {
namespace {

void PutText(VideoBuffer& v, int col, int row, const std::string& text, std::uint8_t attr) {
  for (std::size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kScreenColumns; ++i) {
    v.Char(col + static_cast<int>(i), row) = static_cast<std::uint8_t>(text[i]);
    v.Attr(col + static_cast<int>(i), row) = attr;
  }
}

// A screen like the document viewer's: a frame row, 21 rows of text, a frame row.
VideoBuffer ViewerScreen(int first_line) {
  VideoBuffer v;
  for (int row = 1; row <= kScreenRows; ++row) PutText(v, 1, row, std::string(80, ' '), 0x1E);
  PutText(v, 1, 1, std::string(80, '='), 0x1E);
  for (int row = 2; row <= 22; ++row) {
    std::string text = "Zeile " + std::to_string(first_line + row - 2) + ": ";
    while (text.size() < 80) text += static_cast<char>('a' + (text.size() + first_line + row) % 26);
    PutText(v, 1, row, text, 0x1E);
  }
  PutText(v, 1, 23, std::string(80, '-'), 0x1E);
  return v;
}

Frame FrameOf(const VideoBuffer& v) {
  Frame f;
  f.cells = &v;
  f.cursor_col = 1;
  f.cursor_row = 25;
  return f;
}

TEST(TerminalDisplay, SendsOnlyWhatChanged) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd());
  pty.TakeOutput();
  VideoBuffer v = ViewerScreen(1);
  display.Present(FrameOf(v));
  const std::string first = pty.TakeOutput();
  EXPECT_GT(first.size(), 1600u);
  EXPECT_NE(first.find("Zeile 21: "), std::string::npos);

  for (int i = 0; i < 3; ++i) display.Present(FrameOf(v));
  EXPECT_EQ(pty.TakeOutput(), "");  // nothing changed, nothing sent

  PutText(v, 40, 12, "X", 0x4F);
  display.Present(FrameOf(v));
  const std::string one = pty.TakeOutput();
  EXPECT_NE(one.find('X'), std::string::npos);
  EXPECT_LT(one.size(), 100u) << one.size();
}

TEST(TerminalDisplay, ShiftedRowsScrollInsteadOfBeingResent) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd());
  VideoBuffer v = ViewerScreen(1);
  display.Present(FrameOf(v));
  pty.TakeOutput();
  // One line down in the viewer: rows 3-22 move to 2-21, a new row 22.
  VideoBuffer next = ViewerScreen(2);
  display.Present(FrameOf(next));
  const std::string out = pty.TakeOutput();
  EXPECT_NE(out.find("Zeile 22: "), std::string::npos);
  EXPECT_EQ(out.find("Zeile 12: "), std::string::npos);  // unchanged rows are not sent again
  EXPECT_LT(out.size(), 250u) << out.size();
  // And one line up.
  display.Present(FrameOf(v));
  const std::string back = pty.TakeOutput();
  EXPECT_NE(back.find("Zeile 1: "), std::string::npos);
  EXPECT_LT(back.size(), 250u) << back.size();
}

// The document viewer as it looks: a frame of double lines, 21 rows of
// 70-character text between single-line edges, yellow on blue.
VideoBuffer FramedViewer(int first_line) {
  VideoBuffer v;
  for (int row = 1; row <= kScreenRows; ++row) PutText(v, 1, row, std::string(80, ' '), 0x1E);
  PutText(v, 1, 1, "\xc9" + std::string(78, '\xcd') + "\xbb", 0x1E);
  for (int row = 2; row <= 22; ++row) {
    const int line = first_line + row - 2;
    std::string text = "Zeile " + std::to_string(line) + " ";
    while (text.size() < 70) text += static_cast<char>('a' + (text.size() * 7 + line * 3) % 26);
    PutText(v, 1, row, "\xb3", 0x1E);
    PutText(v, 2, row, text, 0x1E);
    PutText(v, 80, row, "\xb3", 0x1E);
  }
  PutText(v, 1, 23, "\xc8" + std::string(78, '\xcd') + "\xbc", 0x1E);
  PutText(v, 1, 25, " F1 Hilfe  Esc Ende", 0x70);
  return v;
}

Frame HiddenCursor(const VideoBuffer& v) {
  Frame f = FrameOf(v);
  f.cursor_visible = false;
  return f;
}

// The look a cell must have on the terminal, and whether the model shows it.
::testing::AssertionResult Shows(const VtScreen& vt, const VideoBuffer& v, bool mono, int top = 0, int left = 0) {
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const std::uint8_t attr = v.Attr(col, row);
      const CellStyle style = mono ? MonoStyle(attr) : ColourStyle(attr, ColourDepth::k256);
      std::string glyph;
      const char32_t u = style.invisible ? U' ' : kCp437ToUnicode[v.Char(col, row)];
      AppendUtf8(glyph, u);
      const VtScreen::Cell& c = vt.At(top + row, left + col);
      bool same = c.glyph == glyph;
      if (same && glyph == " ") {
        // A blank shows its background (the foreground when reversed) and an underline.
        same = c.reverse == style.reverse && c.underline == style.underline &&
               (c.reverse ? c.fg : c.bg) == (style.reverse ? style.fg : style.bg);
      } else if (same) {
        same = c.fg == style.fg && c.bg == style.bg && c.bold == style.bold && c.underline == style.underline &&
               c.reverse == style.reverse && c.blink == style.blink;
      }
      if (!same) {
        return ::testing::AssertionFailure()
               << "cell (" << col << ", " << row << "): shows '" << c.glyph << "' " << c.fg << "/" << c.bg
               << ", wanted '" << glyph << "' " << style.fg << "/" << style.bg;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The console's frames carry the buffer's count of writes: a frame whose
// buffer was not written since is not compared again, and a screen put back
// whole (as a saved screen is) counts as written and is shown.
TEST(TerminalDisplay, CountedFramesShowEveryWrite) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd());
  VtScreen vt(25, 80);
  VideoBuffer v = ViewerScreen(1);
  const VideoBuffer saved = v;
  const auto counted = [&] {
    Frame f = FrameOf(v);
    f.writes = v.Writes();
    return f;
  };
  display.Present(counted());
  vt.Feed(pty.TakeOutput());
  PutText(v, 30, 12, "Fenster", 0x4F);
  display.Present(counted());
  vt.Feed(pty.TakeOutput());
  EXPECT_TRUE(Shows(vt, v, false));
  display.Present(counted());
  EXPECT_EQ(pty.TakeOutput(), "");
  std::copy(saved.Bytes().begin(), saved.Bytes().end(), v.Written().begin());
  display.Present(counted());
  vt.Feed(pty.TakeOutput());
  EXPECT_TRUE(Shows(vt, v, false));
}

TEST(TerminalDisplay, OneLineMoveCostsLittleMoreThanTheNewLine) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd());
  VtScreen vt(25, 80);
  VideoBuffer v = FramedViewer(680);
  display.Present(HiddenCursor(v));
  vt.Feed(pty.TakeOutput());
  // The new line is 70 characters between its two edges; a scroll and a
  // cursor move come on top, the rest of the screen is not sent again. The
  // first move also sets the text's colours (the status line was drawn last).
  bool first = true;
  for (int line : {681, 682, 683, 682, 681}) {
    v = FramedViewer(line);
    display.Present(HiddenCursor(v));
    const std::string out = pty.TakeOutput();
    EXPECT_LE(out.size(), first ? 125u : 100u) << "to line " << line << ": " << ::testing::PrintToString(out);
    first = false;
    vt.Feed(out);
    EXPECT_TRUE(Shows(vt, v, false)) << "at line " << line;
  }
  // A page: 21 new lines of text, nothing else but the moves between them.
  v = FramedViewer(700);
  display.Present(HiddenCursor(v));
  const std::string page = pty.TakeOutput();
  EXPECT_LE(page.size(), 21u * 76) << page.size();
  vt.Feed(page);
  EXPECT_TRUE(Shows(vt, v, false));
  // On the way out the whole screen scrolls again and the colours are normal.
  display.Release();
  const std::string left = pty.TakeOutput();
  EXPECT_NE(left.find("\x1b[1;25r"), std::string::npos);
  EXPECT_NE(left.find("\x1b[m"), std::string::npos);
}

TEST(TerminalDisplay, ReplayedOutputShowsEveryFrame) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd());
  VtScreen vt(25, 80);
  std::mt19937 random(2024);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  int line = 100;
  for (int step = 0; step < 120; ++step) {
    // Moves through a document, a box over it, odd cells in any colour
    // (the bottom-right one too), now and then the monochrome adapter.
    line += pick(0, 3) == 0 ? pick(-22, 22) : pick(-3, 3);
    VideoBuffer v = FramedViewer(line);
    if (pick(0, 2) == 0) {
      const int left = pick(1, 50), top = pick(2, 14);
      for (int row = top; row < top + 8; ++row)
        PutText(v, left, row, " Men\x81punkt " + std::to_string(row) + "       ", 0x70);
    }
    for (int i = pick(0, 6); i > 0; --i) {
      const int col = pick(0, 4) == 0 ? 80 : pick(1, 80), row = pick(0, 4) == 0 ? 25 : pick(1, 25);
      v.Char(col, row) = static_cast<std::uint8_t>(pick(0, 255));
      v.Attr(col, row) = static_cast<std::uint8_t>(pick(0, 255));
    }
    Frame f = pick(0, 1) == 0 ? HiddenCursor(v) : FrameOf(v);
    f.cursor_col = pick(1, 80);
    f.cursor_row = pick(1, 25);
    f.monochrome = step % 40 >= 35;
    display.Present(f);
    vt.Feed(pty.TakeOutput());
    ASSERT_TRUE(Shows(vt, v, f.monochrome)) << "step " << step;
  }
  EXPECT_EQ(vt.scrolled_off(), 0);  // the whole screen never scrolled
}

TEST(TerminalDisplay, CellsAppearAsCodePage437Glyphs) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd());
  VideoBuffer v = ViewerScreen(1);
  PutText(v, 1, 24, "\xc9\xcd\xbb \x84\x94\x81\xe1 \x01\x7f", 0x07);
  display.Present(FrameOf(v));
  const std::string out = pty.TakeOutput();
  EXPECT_NE(out.find("╔═╗ äöüß ☺⌂"), std::string::npos);
}

TEST(TerminalDisplay, LineDrawingCharactersOutsideUtf8) {
  PtyScreen pty("xterm", 25, 80, false);
  TerminalDisplay display(ColourDepth::kNone, false, pty.slave_fd());
  VideoBuffer v = ViewerScreen(1);
  PutText(v, 1, 24, "\xda\xc4\xbf\xc9\xcd\xbb\xc3\xb3\xb1 \x84", 0x07);
  display.Present(FrameOf(v));
  const std::string out = pty.TakeOutput();
  // Single and double lines alike as the terminal's lines, the shade too;
  // the umlaut has no such character.
  EXPECT_NE(out.find("\x1b(0l\x1b(B\x1b(0q\x1b(B\x1b(0k\x1b(B\x1b(0l\x1b(B\x1b(0q\x1b(B\x1b(0k\x1b(B"
                     "\x1b(0t\x1b(B\x1b(0x\x1b(B\x1b(0a\x1b(B a"),
            std::string::npos)
      << testing::PrintToString(out);
}

TEST(TerminalDisplay, AsciiStandInsWithoutLineDrawing) {
  PtyScreen pty("sun", 25, 80, false);
  TerminalDisplay display(ColourDepth::kNone, false, pty.slave_fd());
  VideoBuffer v = ViewerScreen(1);
  PutText(v, 1, 24, "\xc9\xcd\xbb \x84\x94\x81", 0x70);
  display.Present(FrameOf(v));
  const std::string out = pty.TakeOutput();
  EXPECT_NE(out.find("+=+ aou"), std::string::npos);
}

TEST(TerminalDisplay, SmallTerminalShowsANoticeUntilResized) {
  PtyScreen pty("xterm-256color", 20, 60);
  TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd());
  EXPECT_TRUE(display.TooSmall());
  EXPECT_NE(pty.TakeOutput().find("Bitte das Terminal auf mindestens"), std::string::npos);
  VideoBuffer v = ViewerScreen(1);
  display.Present(FrameOf(v));
  EXPECT_EQ(pty.TakeOutput().find("Zeile"), std::string::npos);
  pty.SetSize(30, 100);
  display.Resize(30, 100);
  EXPECT_FALSE(display.TooSmall());
  const std::string out = pty.TakeOutput();
  EXPECT_NE(out.find("Zeile 21: "), std::string::npos);
  EXPECT_EQ(out.find("Bitte"), std::string::npos);
}

// In a larger terminal the screen stands in the middle with a black border,
// through frames that scroll.
TEST(TerminalDisplay, LargerTerminalCentresTheScreen) {
  PtyScreen pty("xterm-256color", 31, 100);
  TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd());
  VtScreen vt(31, 100);
  const auto border_black = [&](int top, int left) {
    for (int row = 1; row <= 31; ++row) {
      for (int col = 1; col <= 100; ++col) {
        if (row > top && row <= top + 25 && col > left && col <= left + 80) continue;
        if (row == 31 && col == 100) continue;  // the last cell may stay as it was
        const VtScreen::Cell& c = vt.At(row, col);
        if (c.glyph != " " || c.bg != 16)
          return ::testing::AssertionFailure() << "border (" << col << ", " << row << ")";
      }
    }
    return ::testing::AssertionSuccess();
  };
  for (int line : {100, 101, 103, 102, 120}) {
    const VideoBuffer v = FramedViewer(line);
    display.Present(HiddenCursor(v));
    vt.Feed(pty.TakeOutput());
    ASSERT_TRUE(Shows(vt, v, false, 3, 10)) << "at line " << line;
    ASSERT_TRUE(border_black(3, 10));
  }
  EXPECT_EQ(vt.scrolled_off(), 0);
  // The cursor stands in the frame's cell.
  const VideoBuffer cells = FramedViewer(120);
  Frame f = FrameOf(cells);
  f.cursor_col = 5;
  f.cursor_row = 7;
  display.Present(f);
  vt.Feed(pty.TakeOutput());
  EXPECT_EQ(vt.cursor_row(), 3 + 7);
  EXPECT_EQ(vt.cursor_col(), 10 + 5);
}

TEST(TerminalDisplay, TopLeftOnRequest) {
  PtyScreen corner_pty("xterm-256color", 31, 100);
  TerminalDisplay corner(ColourDepth::k256, true, corner_pty.slave_fd(), false);
  VtScreen corner_vt(31, 100);
  const VideoBuffer v = FramedViewer(7);
  corner.Present(HiddenCursor(v));
  corner_vt.Feed(corner_pty.TakeOutput());
  EXPECT_TRUE(Shows(corner_vt, v, false));
}

// A screen with text on every row (a command interpreter that filled it):
// a terminal of 24 rows leaves out a row that holds neither the cursor nor
// what has just changed, and keeps it out while it may.
TEST(TerminalDisplay, TwentyFourRowsOfAFullScreenFollowTheCursor) {
  PtyScreen pty("xterm-256color", 24, 80);
  VtScreen vt(24, 80);
  TerminalDisplay display(ColourDepth::k256, true, pty.slave_fd());
  ASSERT_FALSE(display.TooSmall());
  VideoBuffer v;
  const auto line = [](int row, const std::string& word) {
    std::string text = word + " " + std::to_string(row) + ":";
    while (text.size() < 80) text += static_cast<char>('a' + (text.size() + row) % 26);
    return text;
  };
  for (int row = 1; row <= kScreenRows; ++row) PutText(v, 1, row, line(row, "Zeile"), 0x07);
  struct Step {
    int cursor_row;
    std::vector<int> changed;  // rows rewritten before the frame
    int left_out;              // the row the terminal must not show
  };
  const Step steps[] = {
      {25, {}, 1},        // the cursor at the bottom: the top row goes
      {25, {}, 1},        // nothing moved: the view stays
      {1, {}, 25},        // the cursor at the top: the bottom row goes
      {1, {24, 25}, 23},  // the bottom rows change: they are shown, the nearest quiet row goes
      {1, {}, 23},        // and it stays out while nothing else needs its place
      {12, {23}, 25},     // the row left out changes: it comes back, the quiet row farthest from the cursor goes
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(++n));
    for (int row : step.changed) PutText(v, 1, row, line(row, "Neu" + std::to_string(n)), 0x07);
    Frame f = FrameOf(v);
    f.cursor_row = step.cursor_row;
    f.cursor_col = 5;
    display.Present(f);
    vt.Feed(pty.TakeOutput());
    EXPECT_EQ(display.LeftOut(), step.left_out);
    // The terminal's 24 rows are the PC's 25 less that one, cell for cell.
    int shown = 1;
    for (int row = 1; row <= kScreenRows; ++row) {
      if (row == step.left_out) continue;
      std::string glyphs;
      for (int col = 1; col <= kScreenColumns; ++col) glyphs += vt.At(shown, col).glyph;
      EXPECT_EQ(glyphs, Cp437ToUtf8(line(row, glyphs.substr(0, glyphs.find(' '))))) << "terminal row " << shown;
      EXPECT_EQ(glyphs.substr(glyphs.find(' ') + 1, std::to_string(row).size() + 1), std::to_string(row) + ":")
          << "terminal row " << shown << " shows the PC's row " << row;
      ++shown;
    }
    // The cursor on the PC's cell.
    EXPECT_EQ(vt.cursor_row(), step.cursor_row > step.left_out ? step.cursor_row - 1 : step.cursor_row);
    EXPECT_EQ(vt.cursor_col(), 5);
  }
}

}  // namespace
}  // namespace kdv
