#include "console/screen.h"

#include <array>
#include <cstdint>

#include "platform/base/cp437.h"

namespace kdv {

std::string Cut(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

bool Screen::InRange(int low, int high, int value) {
  const auto l = static_cast<std::int16_t>(low);
  const auto h = static_cast<std::int16_t>(high);
  const auto v = static_cast<std::int16_t>(value);
  return l <= v && v <= h;
}

bool Screen::IsColourDisplay() const { return ((pc_.bios.EquipmentWord() >> 4) & 3) != 3; }

void Screen::HideCursor() {
  pc_.bios.SetCursorShape(0x20, 0);
  cursor_visible_ = false;
}

void Screen::ShowCursor() {
  pc_.bios.SetCursorShape(shape_start_, shape_end_);
  cursor_visible_ = true;
}

void Screen::Beep(int count) {
  for (int i = 0; i < static_cast<std::int16_t>(count); ++i) {
    con_.Sound(BeepFrequency);
    con_.Delay(BeepDuration);
    con_.NoSound();
  }
}

void Screen::ApplyNormalColours() {
  con_.TextColor(normal_.text);
  con_.TextBackground(normal_.background);
}

void Screen::SetInverseColours() {
  con_.TextBackground(LightGrey);
  con_.TextColor(Black);
}

void Screen::ValidateColours(int& text, int& background) const {
  if (!InRange(Black, White, text)) text = White;
  if (!InRange(Black, LightGrey, background)) background = Black;
  if (text == background) {
    text = White;
    background = Black;
  }
  if (!IsColourDisplay()) {
    text = White;
    background = Black;
  }
}

void Screen::SetColours(int text, int background, bool clear) {
  ValidateColours(text, background);
  normal_ = {text, background};
  ApplyNormalColours();
  if (clear) con_.ClrScr();
}

void Screen::SetColoursSaving(int text, int background, bool clear) {
  saved_ = normal_;
  SetColours(text, background, clear);
}

void Screen::RestoreColours(bool clear) { SetColours(saved_.text, saved_.background, clear); }

void Screen::WriteAt(int x, int y, std::string_view text) {
  con_.GotoXY(x, y);
  con_.Write(text.substr(0, MaxTextLength));
}

void Screen::WriteInverseAt(int x, int y, std::string_view text) {
  SetInverseColours();
  WriteAt(x, y, text);
  ApplyNormalColours();
}

void Screen::WriteColouredAt(int x, int y, int colour, std::string_view text) {
  if (colour != normal_.background && IsColourDisplay()) {
    con_.TextColor(colour);
    WriteAt(x, y, text);
    con_.TextColor(normal_.text);
  } else {
    WriteAt(x, y, text);
  }
}

int Screen::CentredColumn(int left, int right, std::size_t length) {
  // Truncation towards zero, as the integer part of a fraction.
  return left + (right - left - static_cast<int>(length)) / 2;
}

void Screen::WriteCentred(int left, int right, int y, std::string_view text) {
  text = text.substr(0, MaxTextLength);
  WriteAt(CentredColumn(left, right, text.size()), y, text);
}

void Screen::DrawHorizontalRun(int x, int y, int count, std::uint8_t ch) {
  con_.GotoXY(x, y);
  for (int i = 0; i < count; ++i) con_.Write(static_cast<char>(ch));
}

void Screen::DrawVerticalRun(int x, int y, int count, std::uint8_t ch) {
  for (int row = y; row < y + count; ++row) {
    con_.GotoXY(x, row);
    con_.Write(static_cast<char>(ch));
  }
}

namespace {

struct FrameChars {
  std::uint8_t top_left, top_right, bottom_left, bottom_right, top, bottom, left, right;
};

FrameChars FrameCharsFor(int style) {
  switch (style) {
    case FrameDouble: return {201, 187, 200, 188, 205, 205, 186, 186};
    case FrameBlocks: return {220, 220, 223, 223, 220, 223, 221, 222};
    case FrameSquares: return {254, 254, 254, 254, 254, 254, 254, 254};
    default: return {218, 191, 192, 217, 196, 196, 179, 179};
  }
}

struct BoxChars {
  std::uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};

BoxChars BoxCharsFor(int style) {
  switch (style) {
    case BoxDouble: return {201, 205, 187, 186, 200, 188};
    case BoxMedium: return {177, 177, 177, 177, 177, 177};
    case BoxLight: return {176, 176, 176, 176, 176, 176};
    case BoxDark: return {178, 178, 178, 178, 178, 178};
    default: return {218, 196, 191, 179, 192, 217};  // single line, also for unknown styles
  }
}

}  // namespace

void Screen::DrawFrame(int x1, int y1, int x2, int y2, int style, std::string_view top_title,
                       std::string_view bottom_title) {
  const FrameChars f = FrameCharsFor(style);
  auto put = [&](int x, int y, std::uint8_t ch) {
    con_.GotoXY(x, y);
    con_.Write(static_cast<char>(ch));
  };
  put(x1, y1, f.top_left);
  put(x1, y2, f.bottom_left);
  put(x2, y1, f.top_right);
  put(x2, y2, f.bottom_right);
  DrawHorizontalRun(x1 + 1, y1, x2 - x1 - 1, f.top);
  DrawHorizontalRun(x1 + 1, y2, x2 - x1 - 1, f.bottom);
  DrawVerticalRun(x1, y1 + 1, y2 - y1 - 1, f.left);
  DrawVerticalRun(x2, y1 + 1, y2 - y1 - 1, f.right);
  auto title = [&](std::string_view t, int y, int colour) {
    t = t.substr(0, MaxTextLength);
    if (t.empty() || static_cast<int>(t.size()) > x2 - x1 - 2) return;
    WriteColouredAt(x1 + (x2 - x1) / 2 - static_cast<int>(t.size()) / 2, y, colour, t);
  };
  title(top_title, y1, TitleColour);
  title(bottom_title, y2, BottomTitleColour);
}

void Screen::DrawBox(int x1, int y1, int x2, int y2, int style) {
  const BoxChars b = BoxCharsFor(style);
  con_.GotoXY(x1, y1);
  con_.Write(static_cast<char>(b.top_left));
  for (int x = x1 + 1; x < x2; ++x) con_.Write(static_cast<char>(b.horizontal));
  con_.Write(static_cast<char>(b.top_right));
  for (int row = y1 + 1; row < y2; ++row) {
    con_.GotoXY(x1, row);
    con_.Write(static_cast<char>(b.vertical));
    con_.GotoXY(x2, row);
    con_.Write(static_cast<char>(b.vertical));
  }
  con_.GotoXY(x1, y2);
  con_.Write(static_cast<char>(b.bottom_left));
  for (int x = x1 + 1; x < x2; ++x) con_.Write(static_cast<char>(b.horizontal));
  con_.Write(static_cast<char>(b.bottom_right));
}

void Screen::ClearArea(int x1, int y1, int x2, int y2) {
  const std::string blanks(x2 >= x1 ? static_cast<std::size_t>(x2 - x1 + 1) : 0, ' ');
  con_.GotoXY(x1, y1);
  con_.Write(blanks);
  for (int i = 1; i <= y2 - y1; ++i) {
    con_.GotoXY(x1, y1 + i);
    con_.Write(blanks);
  }
}

std::uint8_t Screen::UpCaseChar(std::uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') return static_cast<std::uint8_t>(ch - 32);
  switch (ch) {
    case 132: return 142;  // ä
    case 148: return 153;  // ö
    case 129: return 154;  // ü
    default: return ch;
  }
}

void Screen::UpCaseText(std::string& text) {
  for (char& c : text) c = static_cast<char>(UpCaseChar(static_cast<std::uint8_t>(c)));
}

void Screen::InitColours() {
  normal_ = {White, Black};
  ApplyNormalColours();
  saved_ = {White, Black};
  con_.ClrScr();
}

void Screen::InitScreenToolkit() {
  const auto mode = pc_.bios.GetVideoMode();
  const auto shape = pc_.bios.GetCursorShape(mode.page);
  shape_start_ = shape.start;
  shape_end_ = shape.end;
  ShowCursor();
}

}  // namespace kdv
