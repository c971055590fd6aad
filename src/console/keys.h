#pragma once
// Key codes: one byte per key press. Characters keep their code page 437
// code; extended keys are folded into the codes IsExtendedKeyCode names
// (157-250 but 225) and Esc becomes 164.
#include <cstdint>
#include <optional>

#include "platform/host/pc_keyboard.h"
#include "platform/pc/console.h"

namespace kdv {

using KeyCode = std::uint8_t;

inline constexpr KeyCode KeyNone = 0;
inline constexpr KeyCode KeyBackspace = 8;
inline constexpr KeyCode KeyTab = 9;
inline constexpr KeyCode KeyEnter = 13;
inline constexpr KeyCode KeyCtrlT = 20;
inline constexpr KeyCode KeyCtrlY = 25;

inline constexpr KeyCode KeyCtrlHome = 157;
inline constexpr KeyCode KeyLeft = 158;
inline constexpr KeyCode KeyRight = 159;
inline constexpr KeyCode KeyDown = 160;
inline constexpr KeyCode KeyUp = 161;
inline constexpr KeyCode KeyDel = 162;
inline constexpr KeyCode KeyIns = 163;
inline constexpr KeyCode KeyEsc = 164;
inline constexpr KeyCode KeyCtrlPrtSc = 165;
inline constexpr KeyCode KeyCtrlPgDn = 166;
inline constexpr KeyCode KeyCtrlEnd = 167;
inline constexpr KeyCode KeyCtrlRight = 168;
inline constexpr KeyCode KeyCtrlLeft = 169;
inline constexpr KeyCode KeyPgDn = 170;
inline constexpr KeyCode KeyEnd = 171;
inline constexpr KeyCode KeyPgUp = 172;
inline constexpr KeyCode KeyHome = 173;

inline constexpr KeyCode KeyAlt0 = 174;
inline constexpr KeyCode KeyAlt9 = 175;
inline constexpr KeyCode KeyAlt8 = 176;
inline constexpr KeyCode KeyAlt7 = 177;
inline constexpr KeyCode KeyAlt6 = 178;
inline constexpr KeyCode KeyAlt5 = 179;
inline constexpr KeyCode KeyAlt4 = 180;
inline constexpr KeyCode KeyAlt3 = 181;
inline constexpr KeyCode KeyAlt2 = 182;
inline constexpr KeyCode KeyAlt1 = 183;

inline constexpr KeyCode KeyAltM = 184;
inline constexpr KeyCode KeyAltN = 185;
inline constexpr KeyCode KeyAltB = 186;
inline constexpr KeyCode KeyAltV = 187;
inline constexpr KeyCode KeyAltC = 188;
inline constexpr KeyCode KeyAltX = 189;
inline constexpr KeyCode KeyAltZ = 190;
inline constexpr KeyCode KeyAltL = 191;
inline constexpr KeyCode KeyAltK = 192;
inline constexpr KeyCode KeyAltJ = 193;
inline constexpr KeyCode KeyAltH = 194;
inline constexpr KeyCode KeyAltG = 195;
inline constexpr KeyCode KeyAltF = 196;
inline constexpr KeyCode KeyAltD = 197;
inline constexpr KeyCode KeyAltS = 198;
inline constexpr KeyCode KeyAltA = 199;
inline constexpr KeyCode KeyAltP = 200;
inline constexpr KeyCode KeyAltO = 201;
inline constexpr KeyCode KeyAltI = 202;
inline constexpr KeyCode KeyAltU = 203;
inline constexpr KeyCode KeyAltY = 204;
inline constexpr KeyCode KeyAltT = 205;
inline constexpr KeyCode KeyAltR = 206;
inline constexpr KeyCode KeyAltE = 207;
inline constexpr KeyCode KeyAltW = 208;
inline constexpr KeyCode KeyAltQ = 209;

inline constexpr KeyCode KeyAltF10 = 210;
inline constexpr KeyCode KeyAltF9 = 211;
inline constexpr KeyCode KeyAltF8 = 212;
inline constexpr KeyCode KeyAltF7 = 213;
inline constexpr KeyCode KeyAltF6 = 214;
inline constexpr KeyCode KeyAltF5 = 215;
inline constexpr KeyCode KeyAltF4 = 216;
inline constexpr KeyCode KeyAltF3 = 217;
inline constexpr KeyCode KeyAltF2 = 218;
inline constexpr KeyCode KeyAltF1 = 219;
inline constexpr KeyCode KeyCtrlF10 = 220;
inline constexpr KeyCode KeyCtrlF9 = 221;
inline constexpr KeyCode KeyCtrlF8 = 222;
inline constexpr KeyCode KeyCtrlF7 = 223;
inline constexpr KeyCode KeyCtrlF6 = 224;
inline constexpr KeyCode KeyCtrlF5 = 226;
inline constexpr KeyCode KeyCtrlF4 = 227;
inline constexpr KeyCode KeyCtrlF3 = 228;
inline constexpr KeyCode KeyCtrlF2 = 229;
inline constexpr KeyCode KeyCtrlF1 = 230;
inline constexpr KeyCode KeyShiftF10 = 231;
inline constexpr KeyCode KeyShiftF9 = 232;
inline constexpr KeyCode KeyShiftF8 = 233;
inline constexpr KeyCode KeyShiftF7 = 234;
inline constexpr KeyCode KeyShiftF6 = 235;
inline constexpr KeyCode KeyShiftF5 = 236;
inline constexpr KeyCode KeyShiftF4 = 237;
inline constexpr KeyCode KeyShiftF3 = 238;
inline constexpr KeyCode KeyShiftF2 = 239;
inline constexpr KeyCode KeyShiftF1 = 240;
inline constexpr KeyCode KeyF10 = 241;
inline constexpr KeyCode KeyF9 = 242;
inline constexpr KeyCode KeyF8 = 243;
inline constexpr KeyCode KeyF7 = 244;
inline constexpr KeyCode KeyF6 = 245;
inline constexpr KeyCode KeyF5 = 246;
inline constexpr KeyCode KeyF4 = 247;
inline constexpr KeyCode KeyF3 = 248;
inline constexpr KeyCode KeyF2 = 249;
inline constexpr KeyCode KeyF1 = 250;

class Keys {
 public:
  explicit Keys(Console& console) : console_(console) {}

  // Waits for one key press and returns its code.
  KeyCode ReadKeyCode();
  // Reads keys until `code` arrives; every other key is consumed.
  void WaitForKey(KeyCode code);

  // Scan code of an extended key to its key code; KeyNone when not in the table.
  static KeyCode TranslateExtendedKey(std::uint8_t scan_code);
  // The scan code that TranslateExtendedKey turns into `code`, if any.
  static std::optional<std::uint8_t> ScanCodeOf(KeyCode code);

 private:
  Console& console_;
};

}  // namespace kdv
