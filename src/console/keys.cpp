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
    {ScanF1, ScanF10, KeyF1},
    {ScanShiftF1, ScanShiftF10, KeyShiftF1},
    {ScanCtrlF1, ScanCtrlF5, KeyCtrlF1},
    {ScanCtrlF6, ScanCtrlF10, KeyCtrlF6},  // 225 is the sharp s and stays free
    {ScanAltF1, ScanAltF10, KeyAltF1},
    {ScanAltQ, ScanAltP, KeyAltQ},
    {ScanAltA, ScanAltL, KeyAltA},
    {ScanAltZ, ScanAltM, KeyAltZ},
    {ScanAlt1, ScanAlt9, KeyAlt1},
    {ScanAlt0, ScanAlt0, KeyAlt0},
}};

// Cursor and editing keys.
constexpr std::array<std::pair<std::uint8_t, KeyCode>, 16> kSingles = {{
    {ScanHome, KeyHome},
    {ScanPgUp, KeyPgUp},
    {ScanEnd, KeyEnd},
    {ScanPgDn, KeyPgDn},
    {ScanCtrlLeft, KeyCtrlLeft},
    {ScanCtrlRight, KeyCtrlRight},
    {ScanCtrlEnd, KeyCtrlEnd},
    {ScanCtrlPgDn, KeyCtrlPgDn},
    {ScanCtrlPrtSc, KeyCtrlPrtSc},
    {ScanIns, KeyIns},
    {ScanDel, KeyDel},
    {ScanUp, KeyUp},
    {ScanDown, KeyDown},
    {ScanRight, KeyRight},
    {ScanLeft, KeyLeft},
    {ScanCtrlHome, KeyCtrlHome},
}};

// Every key of the tables gets a code of the extended range, each its own.
constexpr bool TablesFoldIntoTheExtendedRange() {
  std::array<bool, 256> used{};
  auto take = [&used](int code) {
    if (code < 0 || code > 255 || !IsExtendedKeyCode(static_cast<std::uint8_t>(code)) || used[code]) return false;
    used[code] = true;
    return true;
  };
  for (const auto& b : kBlocks)
    for (int scan = b.first_scan; scan <= b.last_scan; ++scan)
      if (!take(b.first_code - (scan - b.first_scan))) return false;
  for (const auto& [scan, code] : kSingles)
    if (!take(code)) return false;
  return take(KeyEsc);
}
static_assert(TablesFoldIntoTheExtendedRange());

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
