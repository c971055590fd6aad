#include "platform/terminal/terminal_display.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/terminal/cell_style.h"
#include "platform/video_buffer.h"
#include "platform/terminal/pty_screen.h"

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
  start_color();
  TerminalDisplay display(ColourDepth::k256, true);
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
  start_color();
  TerminalDisplay display(ColourDepth::k256, true);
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

TEST(TerminalDisplay, CellsAppearAsCodePage437Glyphs) {
  PtyScreen pty("xterm-256color", 25, 80);
  start_color();
  TerminalDisplay display(ColourDepth::k256, true);
  VideoBuffer v = ViewerScreen(1);
  PutText(v, 1, 24, "\xc9\xcd\xbb \x84\x94\x81\xe1 \x01\x7f", 0x07);
  display.Present(FrameOf(v));
  const std::string out = pty.TakeOutput();
  EXPECT_NE(out.find("╔═╗ äöüß ☺⌂"), std::string::npos);
}

TEST(TerminalDisplay, AsciiStandInsOutsideUtf8) {
  PtyScreen pty("xterm", 25, 80, false);
  TerminalDisplay display(ColourDepth::kNone, false);
  VideoBuffer v = ViewerScreen(1);
  PutText(v, 1, 24, "\xc9\xcd\xbb \x84\x94\x81", 0x70);
  display.Present(FrameOf(v));
  const std::string out = pty.TakeOutput();
  EXPECT_NE(out.find("+=+ aou"), std::string::npos);
}

TEST(TerminalDisplay, SmallTerminalShowsANoticeUntilResized) {
  PtyScreen pty("xterm-256color", 20, 60);
  start_color();
  TerminalDisplay display(ColourDepth::k256, true);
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

}  // namespace
}  // namespace kdv
