#pragma once
// The PC keyboard as the keyboard BIOS reports it: the scan codes that follow
// a 0 byte for an extended key, and the byte codes the program folds those
// keys into.
#include <cstdint>

namespace kdv {

// The bytes 157-250 but 225 (the sharp s): the codes the program gives the
// extended keys and Esc. A typed character with one of these codes would act
// as such a key.
constexpr bool IsExtendedKeyCode(std::uint8_t code) { return code >= 157 && code <= 250 && code != 225; }

// Scan codes. Where a run is named by its first and last key, the keys in
// between follow in order, one code each.
inline constexpr std::uint8_t ScanCtrl2 = 3;  // Ctrl+@ as well
inline constexpr std::uint8_t ScanShiftTab = 15;
inline constexpr std::uint8_t ScanAltQ = 16;  // Q W E R T Y U I O P
inline constexpr std::uint8_t ScanAltP = 25;
inline constexpr std::uint8_t ScanAltA = 30;  // A S D F G H J K L
inline constexpr std::uint8_t ScanAltL = 38;
inline constexpr std::uint8_t ScanAltZ = 44;  // Z X C V B N M
inline constexpr std::uint8_t ScanAltM = 50;
inline constexpr std::uint8_t ScanF1 = 59;
inline constexpr std::uint8_t ScanF10 = 68;
inline constexpr std::uint8_t ScanHome = 71;
inline constexpr std::uint8_t ScanUp = 72;
inline constexpr std::uint8_t ScanPgUp = 73;
inline constexpr std::uint8_t ScanLeft = 75;
inline constexpr std::uint8_t ScanRight = 77;
inline constexpr std::uint8_t ScanEnd = 79;
inline constexpr std::uint8_t ScanDown = 80;
inline constexpr std::uint8_t ScanPgDn = 81;
inline constexpr std::uint8_t ScanIns = 82;
inline constexpr std::uint8_t ScanDel = 83;
inline constexpr std::uint8_t ScanShiftF1 = 84;
inline constexpr std::uint8_t ScanShiftF10 = 93;
inline constexpr std::uint8_t ScanCtrlF1 = 94;
inline constexpr std::uint8_t ScanCtrlF5 = 98;
inline constexpr std::uint8_t ScanCtrlF6 = 99;
inline constexpr std::uint8_t ScanCtrlF10 = 103;
inline constexpr std::uint8_t ScanAltF1 = 104;
inline constexpr std::uint8_t ScanAltF10 = 113;
inline constexpr std::uint8_t ScanCtrlPrtSc = 114;
inline constexpr std::uint8_t ScanCtrlLeft = 115;
inline constexpr std::uint8_t ScanCtrlRight = 116;
inline constexpr std::uint8_t ScanCtrlEnd = 117;
inline constexpr std::uint8_t ScanCtrlPgDn = 118;
inline constexpr std::uint8_t ScanCtrlHome = 119;
inline constexpr std::uint8_t ScanAlt1 = 120;
inline constexpr std::uint8_t ScanAlt9 = 128;
inline constexpr std::uint8_t ScanAlt0 = 129;
inline constexpr std::uint8_t ScanAltMinus = 130;
inline constexpr std::uint8_t ScanAltEquals = 131;
inline constexpr std::uint8_t ScanCtrlPgUp = 132;

}  // namespace kdv
