#include "console/keys.h"

#include <array>
#include <utility>

namespace kdv {
namespace {

struct ScanBlock {
  std::uint8_t first_scan;
  std::uint8_t last_scan;
  KeyCode first_code;  // codes descend by one per key
};

// Function keys, Alt+letters and Alt+digits: runs of scan codes.
constexpr std::array<ScanBlock, 10> kBlocks = {{
    {59, 68, 250},    // F1-F10
    {84, 93, 240},    // Shift+F1-F10
    {94, 98, 230},    // Ctrl+F1-F5
    {99, 103, 224},   // Ctrl+F6-F10 (225 is the sharp s and stays free)
    {104, 113, 219},  // Alt+F1-F10
    {16, 25, 209},    // Alt+Q W E R T Y U I O P
    {30, 38, 199},    // Alt+A S D F G H J K L
    {44, 50, 190},    // Alt+Z X C V B N M
    {120, 128, 183},  // Alt+1-9
    {129, 129, 174},  // Alt+0
}};

// Cursor and editing keys.
constexpr std::array<std::pair<std::uint8_t, KeyCode>, 16> kSingles = {{
    {71, KeyHome},
    {73, KeyPgUp},
    {79, KeyEnd},
    {81, KeyPgDn},
    {115, KeyCtrlLeft},
    {116, KeyCtrlRight},
    {117, KeyCtrlEnd},
    {118, KeyCtrlPgDn},
    {114, KeyCtrlPrtSc},
    {82, KeyIns},
    {83, KeyDel},
    {72, KeyUp},
    {80, KeyDown},
    {77, KeyRight},
    {75, KeyLeft},
    {119, KeyCtrlHome},
}};

}  // namespace

KeyCode Keys::TranslateExtendedKey(std::uint8_t scan_code) {
  for (const auto& b : kBlocks)
    if (scan_code >= b.first_scan && scan_code <= b.last_scan)
      return static_cast<KeyCode>(b.first_code - (scan_code - b.first_scan));
  for (const auto& [scan, code] : kSingles)
    if (scan == scan_code) return code;
  return KeyNone;
}

std::optional<std::uint8_t> Keys::ScanCodeOf(KeyCode code) {
  for (int scan = 1; scan < 256; ++scan)
    if (TranslateExtendedKey(static_cast<std::uint8_t>(scan)) == code && code != KeyNone)
      return static_cast<std::uint8_t>(scan);
  return std::nullopt;
}

KeyCode Keys::ReadKeyCode() {
  KeyCode key = console_.ReadKey();
  if (key == 0) key = TranslateExtendedKey(console_.ReadKey());
  return key == 27 ? KeyEsc : key;
}

void Keys::WaitForKey(KeyCode code) {
  while (ReadKeyCode() != code) {
  }
}

}  // namespace kdv
