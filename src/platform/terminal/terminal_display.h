#pragma once
// The PC screen on a real terminal through ncursesw: the 80 x 25 cells in the
// top-left corner, only changed cells sent, and only when a frame is presented.
#include <map>
#include <utility>

#include "platform/host.h"
#include "platform/terminal/cell_style.h"
#include "platform/video_buffer.h"

namespace kdv {

class TerminalDisplay : public Display {
 public:
  // Works on the current ncurses screen; start_color() must have run for
  // any depth but kNone. utf8: the locale can show the Unicode glyphs.
  TerminalDisplay(ColourDepth depth, bool utf8);

  void Present(const Frame& frame) override;
  // Takes in a new terminal size and repaints.
  void Resize(int rows, int cols);
  // Sends the whole screen again (after the terminal was used by others).
  void Repaint();

  bool TooSmall() const { return too_small_; }

 private:
  void Draw(bool everything);
  void DrawNotice();
  bool ShowCursor();  // true when the cursor moved or changed its look
  int PairFor(int fg, int bg);

  ColourDepth depth_;
  bool utf8_;
  VideoBuffer shown_;       // what the terminal shows
  bool shown_valid_ = false;
  VideoBuffer frame_cells_;  // the last frame presented
  Frame frame_;
  bool have_frame_ = false;
  bool too_small_ = false;
  int cursor_mode_ = -1;  // last curs_set value
  std::map<std::pair<int, int>, int> pairs_;  // (fg, bg) to colour pair
  int next_pair_ = 1;
};

}  // namespace kdv
