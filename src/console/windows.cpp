#include "console/windows.h"

#include <cstring>

#include "platform/base/cp437.h"

namespace kdv {

void Windows::SetWindow(int x1, int y1, int x2, int y2) {
  if (!Screen::InRange(1, kScreenColumns, x1) || !Screen::InRange(1, kScreenColumns, x2) ||
      !Screen::InRange(1, kScreenRows, y1) || !Screen::InRange(1, kScreenRows, y2) || x1 > x2 || y1 > y2)
    return;
  pc_.console.Window(x1, y1, x2, y2);
  current_ = {x1, y1, x2, y2};
}

WindowAndCursor Windows::GetWindowAndCursor() const {
  return {current_.x1, current_.y1, current_.x2, current_.y2, pc_.console.WhereX(), pc_.console.WhereY()};
}

void Windows::SetWindowAndCursor(int x1, int y1, int x2, int y2, int column, int row) {
  SetWindow(x1, y1, x2, y2);
  pc_.console.GotoXY(column, row);
}

void Windows::FatalStop(std::string_view message, int exit_code) {
  if (fatal_report_) fatal_report_(message);
  pc_.console.NormVideo();
  SetFullScreenWindow();
  pc_.console.ClrScr();
  throw ProgramExit{exit_code, ""};
}

void Windows::EnsureHeap(std::uint32_t size) {
  if (pc_.runtime.LargestFreeBlock() < size)
    FatalStop(" Nicht genügend Speicherplatz auf dem Heap. Programm wird abgebrochen!"_cp, ExitHeapExhausted);
}

void Windows::PushScreen() {
  if (depth_ == MaxScreenImages) {
    // The limit right-aligned in three columns, as the report has always shown it.
    std::string count = std::to_string(MaxScreenImages);
    count.insert(0, 3 - count.size(), ' ');
    FatalStop(std::string("Mehr als ") + count + " Bild(er) auf dem Heap. Programm wird abgebrochen!",
              ExitImageStackFull);
  }
  EnsureHeap(kVideoBufferBytes);
  Level& level = levels_[depth_++];
  level.column = pc_.console.WhereX();
  level.row = pc_.console.WhereY();
  level.image = pc_.runtime.Allocate(kVideoBufferBytes, "PushScreen");
  std::memcpy(level.image.data(), pc_.video.Bytes().data(), kVideoBufferBytes);
}

void Windows::PopScreen() {
  if (depth_ == 0) return;
  Level& level = levels_[depth_ - 1];
  std::memcpy(pc_.video.Written().data(), level.image.data(), kVideoBufferBytes);
  level.image.Release();
  pc_.console.GotoXY(level.column, level.row);
  --depth_;
}

void Windows::OpenWindow(int number, int x1, int y1, int x2, int y2, int frame, int text_colour, int background,
                         std::string_view top_title, std::string_view bottom_title) {
  std::string top = Cut(top_title);
  std::string bottom = Cut(bottom_title);
  if (!Screen::InRange(1, NumberedWindows, number)) return;
  open_[number - 1] = true;
  screen_.ValidateColours(text_colour, background);
  pc_.console.TextColor(text_colour);
  pc_.console.TextBackground(background);
  SetWindow(x1, y1, x2, y2);
  pc_.console.ClrScr();
  SetFullScreenWindow();
  if (!Screen::InRange(0, 2, frame)) frame = WindowNoFrame;
  const int limit = x2 - x1 - 3;
  if (static_cast<int>(top.size()) > limit) top.clear();
  if (static_cast<int>(bottom.size()) > limit) bottom.clear();
  descriptions_[number - 1] = {x1, y1, x2, y2, frame, text_colour, background, 1, 1, top, bottom};
  switch (frame) {
    case WindowNoFrame:
      screen_.WriteCentred(x1 + 1, x2 - 1, y1, top);
      screen_.WriteCentred(x1 + 1, x2 - 1, y2, bottom);
      break;
    case WindowSingleFrame: screen_.DrawFrame(x1, y1, x2, y2, FrameSingle, top, bottom); break;
    default: screen_.DrawFrame(x1, y1, x2, y2, FrameDouble, top, bottom); break;
  }
  SetWindow(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
}

void Windows::InitWindows() {
  SetFullScreenWindow();
  open_.fill(false);
}

}  // namespace kdv
