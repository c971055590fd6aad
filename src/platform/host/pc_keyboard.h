#pragma once
// The PC keyboard as the keyboard BIOS reports it: the scan codes that follow
// a 0 byte for an extended key, and the byte codes the program folds those
// keys into.
#include <array>
#include <cstdint>

namespace kdv {

// The bytes 157-250 but 225 (the sharp s): the codes the program gives the
// extended keys and Esc. A typed character with one of these codes would act
// as such a key.
constexpr bool IsExtendedKeyCode(std::uint8_t code) { return code >= 157 && code <= 250 && code != 225; }

// The scan codes of the letter keys a-z (the US layout's places): what
// Alt with a letter delivers.
inline constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,  // n-z
};
constexpr std::uint8_t LetterScan(char lower) { return kLetterScan[static_cast<std::size_t>(lower - 'a')]; }

// Scan codes. Where a run is named by its first and last key, the keys in
// between follow in order, one code each.
inline constexpr std::uint8_t ScanCtrl2 = 3;  // Ctrl+@ as well
inline constexpr std::uint8_t ScanShiftTab = 15;
inline constexpr std::uint8_t ScanAltQ = LetterScan('q');  // the letter rows: Q W E R T Y U I O P
inline constexpr std::uint8_t ScanAltP = LetterScan('p');
inline constexpr std::uint8_t ScanAltA = LetterScan('a');  // A S D F G H J K L
inline constexpr std::uint8_t ScanAltL = LetterScan('l');
inline constexpr std::uint8_t ScanAltZ = LetterScan('z');  // Z X C V B N M
inline constexpr std::uint8_t ScanAltM = LetterScan('m');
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
