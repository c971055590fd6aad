#pragma once
// The console facility of the emulated PC: a text window over the video
// buffer, a cursor, the current attribute, writing with the PC's control
// characters, line insertion and deletion, raw keys, the speaker and delays.
#include <cstdint>
#include <deque>
#include <string_view>

#include "platform/base/program_exit.h"
#include "platform/host/host.h"
#include "platform/host/video_buffer.h"
#include "platform/pc/bios.h"

namespace kdv {

class Console {
 public:
  Console(VideoBuffer& video, Bios& bios, Display& display, KeySource& keys, Speaker& speaker, Clock& clock);

  // Start-up: a non-text mode becomes mode 3; the attribute under the cursor
  // (blink bit cleared) becomes the normal attribute; the window is the screen.
  void Start();

  // Text window by absolute corners; an invalid rectangle is ignored.
  void Window(int x1, int y1, int x2, int y2);
  int WindowLeft() const { return x1_; }
  int WindowTop() const { return y1_; }
  int WindowRight() const { return x2_; }
  int WindowBottom() const { return y2_; }

  // Cursor, relative to the window; positions outside it are ignored.
  void GotoXY(int x, int y);
  int WhereX() const { return col_ - x1_ + 1; }
  int WhereY() const { return row_ - y1_ + 1; }
  int CursorCol() const { return col_; }  // absolute
  int CursorRow() const { return row_; }

  // Writing at the cursor in the current attribute, with wrap and scroll;
  // 7, 8, 10 and 13 act as bell, backspace, line feed and carriage return.
  void Write(std::string_view bytes);
  void Write(char ch) { Write(std::string_view(&ch, 1)); }
  // Writes from the cursor to at most the window's right edge, never
  // wrapping or scrolling; the cursor stays put. 7 rings the bell as in
  // Write and takes no cell; every other byte shows as its glyph.
  void WriteClipped(std::string_view bytes);
  // The bell of a written 7: a short tone, waited for.
  void Bell();

  void ClrScr();
  void ClrEol();
  void InsLine();
  void DelLine();

  // Attribute: a text colour above 15 sets the blink bit with its low bits.
  void TextColor(int colour);
  void TextBackground(int colour);
  void NormVideo() { attr_ = normal_attr_; }
  std::uint8_t Attribute() const { return attr_; }
  void SetAttribute(std::uint8_t attr) { attr_ = attr; }
  std::uint8_t NormalAttribute() const { return normal_attr_; }

  // Keys, raw: the character, or 0 and then the scan code on the next read.
  bool KeyPressed();
  std::uint8_t ReadKey();
  // While a program runs: a Ctrl-Break for it (taken from the keyboard).
  bool TakeBreak();
  // True once Ctrl-Break was pressed: it waits to be read (no key is taken),
  // or it is ending the program. CheckBreak acts on a waiting one as a key
  // read would: the program ends.
  bool BreakPressed() { return break_taken_ || keys_.BreakPending(); }
  void CheckBreak() {
    if (keys_.BreakPending()) CtrlBreak();
  }

  // Speaker and delay.
  void Sound(unsigned hz);
  void NoSound();
  void Delay(unsigned ms);

  // Shows the current frame on the display (done at every wait).
  void Present();

  Clock& clock() { return clock_; }
  VideoBuffer& video() { return video_; }

 private:
  void PutGlyph(std::uint8_t ch);
  void LineFeed();
  void ScrollUp(int top_row);
  void CtrlBreak();

  VideoBuffer& video_;
  Bios& bios_;
  Display& display_;
  KeySource& keys_;
  Speaker& speaker_;
  Clock& clock_;
  int x1_ = 1, y1_ = 1, x2_ = kScreenColumns, y2_ = kScreenRows;
  int col_ = 1, row_ = 1;
  std::uint8_t attr_ = 0x07;
  std::uint8_t normal_attr_ = 0x07;
  bool pending_scan_ = false;
  bool break_taken_ = false;  // a Ctrl-Break is ending the program
  std::uint8_t scan_ = 0;
};

}  // namespace kdv
