#pragma once
// The PC screen on a real terminal: the 80 x 25 cells in the middle of the
// terminal with a black border (or in the top-left corner), sent only when a
// frame is presented and then only what changed (ScreenWriter works out the
// bytes), and the size notice while the terminal is too small, with the
// cursor's look and place. A terminal of 24 rows shows the frame with one
// row left out, chosen anew for every frame (RowToLeaveOut). FullScreenMode
// has taken the terminal before.
#include <array>
#include <string>

#include "platform/host/host.h"
#include "platform/host/video_buffer.h"
#include "platform/terminal/cell_style.h"
#include "platform/terminal/screen_writer.h"

namespace kdv {

// The row (1-25) of the frame that a terminal of 24 rows leaves out: a row
// of only frame lines and blanks, where there is one; otherwise a row that
// holds neither the cursor nor anything that changed since `before` (the
// last frame, null when there is none), the one farthest from the cursor.
// The cursor's row is always kept, and the row left out before
// (left_out_before, 0 for none) stays out while it still may, so that the
// view does not move without need.
int RowToLeaveOut(const VideoBuffer& cells, int cursor_row, const VideoBuffer* before, int left_out_before);

class TerminalDisplay : public Display {
 public:
  // Works on the loaded terminfo entry's terminal, whose output goes to
  // out_fd (a terminal; its size is asked from it). utf8: the locale can show the
  // Unicode glyphs. centre: a larger terminal shows the screen in its middle,
  // otherwise in its top-left corner. short_view: a terminal of 24 rows
  // shows the frame less one row instead of the size notice.
  TerminalDisplay(ColourDepth depth, bool utf8, int out_fd, bool centre = true, bool short_view = true);
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  void Present(const Frame& frame) override;
  // Takes in a new terminal size and repaints.
  void Resize(int rows, int cols);
  // Sends the whole screen again (after the terminal was used by others).
  void Repaint();
  // Leaves the terminal with normal colours, the whole screen scrolling and
  // the cursor in the bottom-left corner, before the full screen is left.
  // Also on destruction.
  void Release();

  bool TooSmall() const { return too_small_; }
  int Rows() const { return rows_; }
  int Cols() const { return cols_; }
  // The frame's row the terminal leaves out now (0: it shows all 25).
  int LeftOut() const { return left_out_; }

 private:
  bool TooSmallFor(int rows, int cols) const;
  // The frame's rows the terminal shows: 25, or 24 on a terminal of 24 rows.
  int ViewRows() const { return rows_ < kScreenRows ? kScreenRows - 1 : kScreenRows; }
  void Draw();
  void DrawNotice();
  // The frame's place for the current size and adapter.
  void PlaceFrame(const std::array<std::uint16_t, 256>& pens);
  void ResetTerminal();
  void Send(const std::string& bytes);

  ColourDepth depth_;
  std::string enlarge_;  // the size notice's "vergrößern" in the locale's characters
  int out_fd_;
  bool centre_;
  bool short_view_;
  std::array<std::uint16_t, 256> colour_pens_{};  // writer's pen numbers by attribute byte
  std::array<std::uint16_t, 256> mono_pens_{};
  std::array<bool, 256> mono_invisible_{};
  ScreenWriter writer_;
  std::array<WantCell, kScreenRows * kScreenColumns> want_{};
  VideoBuffer frame_cells_;              // the last frame presented
  const VideoBuffer* source_ = nullptr;  // where it came from, and its count of writes then
  std::uint64_t source_writes_ = 0;
  VideoBuffer before_cells_;  // the one before it
  bool have_before_ = false;
  int left_out_ = 0;
  Frame frame_;
  bool have_frame_ = false;
  bool drawn_ = false;  // the last frame is on the terminal
  bool too_small_ = false;
  bool released_ = false;
  int rows_;
  int cols_;
  int cursor_mode_ = -1;  // the cursor's last look (0 hidden, 1 normal, 2 very visible)
};

}  // namespace kdv
