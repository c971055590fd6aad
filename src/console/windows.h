#pragma once
// The current text window, the stack of saved screen images and the
// numbered framed windows.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "platform/machine/pc.h"
#include "platform/msdos/runtime.h"

namespace kdv {

// A copy of the whole 80 x 25 text screen: character/attribute pairs.
using ScreenImage = std::array<std::uint8_t, kVideoBufferBytes>;

struct WindowRect {
  int x1 = 1, y1 = 1, x2 = kScreenColumns, y2 = kScreenRows;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
};

// Window corners (absolute) and the cursor (relative to that window).
struct WindowAndCursor {
  int x1, y1, x2, y2, column, row;
};

// Frame selector of OpenWindow.
inline constexpr int WindowNoFrame = 0;
inline constexpr int WindowSingleFrame = 1;
inline constexpr int WindowDoubleFrame = 2;

inline constexpr int MaxScreenImages = 25;
inline constexpr int NumberedWindows = 25;

struct WindowDescription {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int frame = 0;
  int text_colour = 0, background = 0;
  std::uint8_t flag_a = 0, flag_b = 0;
  std::string top_title, bottom_title;
};

// Exit codes of the two fatal reports: a failure, not a normal end.
inline constexpr int ExitImageStackFull = 1;
inline constexpr int ExitHeapExhausted = kHeapOverflow;

class Windows {
 public:
  // Draws the fatal error box (without a screen image of its own) and waits
  // for Esc; provided at start-up by the message boxes.
  using FatalReport = std::function<void(std::string_view message)>;

  Windows(Pc& pc, Screen& screen) : pc_(pc), screen_(screen) {}

  void SetFatalReport(FatalReport report) { fatal_report_ = std::move(report); }

  const WindowRect& CurrentWindow() const { return current_; }
  void SetWindow(int x1, int y1, int x2, int y2);
  void SetFullScreenWindow() { SetWindow(1, 1, kScreenColumns, kScreenRows); }
  WindowAndCursor GetWindowAndCursor() const;
  void SetWindowAndCursor(int x1, int y1, int x2, int y2, int column, int row);
  void SetWindowAndCursor(const WindowAndCursor& w) { SetWindowAndCursor(w.x1, w.y1, w.x2, w.y2, w.column, w.row); }

  void PushScreen();
  void PopScreen();
  int Depth() const { return depth_; }

  void EnsureHeap(std::uint32_t size);

  void OpenWindow(int number, int x1, int y1, int x2, int y2, int frame, int text_colour, int background,
                  std::string_view top_title, std::string_view bottom_title);
  bool IsOpen(int number) const { return number >= 1 && number <= NumberedWindows && open_[number - 1]; }
  const WindowDescription& Description(int number) const { return descriptions_[number - 1]; }

  void InitWindows();

 private:
  [[noreturn]] void FatalStop(std::string_view message, int exit_code);

  struct Level {
    HeapBlock image;
    int column = 1, row = 1;
  };

  Pc& pc_;
  Screen& screen_;
  FatalReport fatal_report_;
  WindowRect current_;
  int depth_ = 0;
  std::array<Level, MaxScreenImages> levels_;
  std::array<bool, NumberedWindows> open_{};
  std::array<WindowDescription, NumberedWindows> descriptions_;
};

}  // namespace kdv
