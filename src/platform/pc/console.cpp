#include "platform/pc/console.h"

#include <algorithm>

namespace kdv {

Console::Console(VideoBuffer& video, Bios& bios, Display& display, KeySource& keys, Speaker& speaker, Clock& clock)
    : video_(video), bios_(bios), display_(display), keys_(keys), speaker_(speaker), clock_(clock) {
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenColumns; ++col) {
      video_.Char(col, row) = ' ';
      video_.Attr(col, row) = 0x07;
    }
}

void Console::Start() {
  if (!Bios::IsTextMode(bios_.GetVideoMode().mode)) bios_.SetVideoMode(3);
  normal_attr_ = video_.Attr(col_, row_) & 0x7F;
  attr_ = normal_attr_;
  Window(1, 1, kScreenColumns, kScreenRows);
}

void Console::Window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kScreenColumns || y2 > kScreenRows || x1 > x2 || y1 > y2) return;
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  col_ = x1;
  row_ = y1;
}

void Console::GotoXY(int x, int y) {
  const int col = x1_ + x - 1;
  const int row = y1_ + y - 1;
  if (x < 1 || y < 1 || col > x2_ || row > y2_) return;
  col_ = col;
  row_ = row;
}

void Console::PutGlyph(std::uint8_t ch) {
  video_.Char(col_, row_) = ch;
  video_.Attr(col_, row_) = attr_;
  if (++col_ > x2_) {
    col_ = x1_;
    LineFeed();
  }
}

void Console::LineFeed() {
  if (row_ < y2_) {
    ++row_;
  } else {
    ScrollUp(y1_);
  }
}

// Moves the window's rows from top_row+1 up by one; the last row becomes blank.
void Console::ScrollUp(int top_row) {
  // A row of the window is one stretch of character/attribute pairs.
  const auto width = static_cast<std::size_t>(x2_ - x1_ + 1) * 2;
  for (int row = top_row; row < y2_; ++row)
    std::copy_n(video_.Bytes().begin() + VideoBuffer::Offset(x1_, row + 1), width,
                video_.Written().begin() + VideoBuffer::Offset(x1_, row));
  for (int col = x1_; col <= x2_; ++col) {
    video_.Char(col, y2_) = ' ';
    video_.Attr(col, y2_) = attr_;
  }
}

void Console::Write(std::string_view bytes) {
  for (char c : bytes) {
    const auto ch = static_cast<std::uint8_t>(c);
    switch (ch) {
      case 7: Bell(); break;
      case 8:
        if (col_ > x1_) --col_;
        break;
      case 10: LineFeed(); break;
      case 13: col_ = x1_; break;
      default: PutGlyph(ch);
    }
  }
}

void Console::Bell() {
  Sound(800);
  Delay(50);
  NoSound();
}

void Console::WriteClipped(std::string_view bytes) {
  int col = col_;
  for (char c : bytes) {
    if (c == 7) {
      Bell();  // also past the edge, as a wrapping write would ring it
    } else if (col <= x2_) {
      video_.Char(col, row_) = static_cast<std::uint8_t>(c);
      video_.Attr(col, row_) = attr_;
      ++col;
    }
  }
}

void Console::ClrScr() {
  for (int row = y1_; row <= y2_; ++row)
    for (int col = x1_; col <= x2_; ++col) {
      video_.Char(col, row) = ' ';
      video_.Attr(col, row) = attr_;
    }
  col_ = x1_;
  row_ = y1_;
}

void Console::ClrEol() {
  for (int col = col_; col <= x2_; ++col) {
    video_.Char(col, row_) = ' ';
    video_.Attr(col, row_) = attr_;
  }
}

void Console::InsLine() {
  const auto width = static_cast<std::size_t>(x2_ - x1_ + 1) * 2;
  for (int row = y2_; row > row_; --row)
    std::copy_n(video_.Bytes().begin() + VideoBuffer::Offset(x1_, row - 1), width,
                video_.Written().begin() + VideoBuffer::Offset(x1_, row));
  for (int col = x1_; col <= x2_; ++col) {
    video_.Char(col, row_) = ' ';
    video_.Attr(col, row_) = attr_;
  }
}

void Console::DelLine() { ScrollUp(row_); }

void Console::TextColor(int colour) {
  const auto c = static_cast<std::uint8_t>(colour);
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (c & 0x0F) | (c > 15 ? 0x80 : 0));
}

void Console::TextBackground(int colour) { attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4)); }

bool Console::KeyPressed() {
  if (pending_scan_) return true;
  if (keys_.KeyAvailable()) return true;
  // A program that polls the keyboard waits for the user: show what it drew.
  Present();
  return keys_.KeyAvailable();
}

std::uint8_t Console::ReadKey() {
  if (pending_scan_) {
    pending_scan_ = false;
    return scan_;
  }
  // With keys already queued the program does not wait for the user: a burst
  // of keys is shown once, when it is used up.
  if (!keys_.KeysQueued()) Present();
  const PcKey key = keys_.WaitKey();
  if (key.ctrl_break) CtrlBreak();
  if (key.ch == 0) {
    pending_scan_ = true;
    scan_ = key.scan;
  }
  return key.ch;
}

bool Console::TakeBreak() {
  if (!keys_.TakeBreak()) return false;
  pending_scan_ = false;
  return true;
}

void Console::CtrlBreak() {
  break_taken_ = true;
  while (keys_.KeyAvailable()) keys_.WaitKey();
  pending_scan_ = false;
  Write("^C\r\n");
  Present();
  throw ProgramExit{255, ""};
}

void Console::Sound(unsigned hz) { speaker_.ToneOn(hz, clock_.NowMs()); }
void Console::NoSound() { speaker_.ToneOff(clock_.NowMs()); }

void Console::Delay(unsigned ms) {
  Present();
  clock_.SleepMs(ms);
}

void Console::Present() {
  Frame frame;
  frame.cells = &video_;
  frame.writes = video_.Writes();
  frame.cursor_col = col_;
  frame.cursor_row = row_;
  const auto shape = bios_.GetCursorShape(0);
  frame.cursor_visible = !bios_.CursorHidden();
  frame.cursor_start = shape.start;
  frame.cursor_end = shape.end;
  frame.monochrome = bios_.monochrome();
  display_.Present(frame);
}

}  // namespace kdv
