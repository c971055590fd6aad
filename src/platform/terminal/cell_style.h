#pragma once
// How a PC cell looks on a terminal: colours for the terminal's colour
// depth, the monochrome adapter's attributes, and the ASCII stand-ins for
// terminals without Unicode. Pure functions, no terminal I/O.
#include <cstdint>

#include "platform/base/codeset.h"  // AsciiGlyph, the stand-ins

namespace kdv {

enum class ColourDepth {
  kNone,     // no colours: only bold, underline, reverse
  kEight,    // 8 colours; bright text as bold
  kSixteen,  // the 16 ANSI colours
  k256,      // xterm's 256-colour palette
  kDirect,   // 24-bit colour values
};

struct CellStyle {
  int fg = -1;  // terminal colour number (or 0xRRGGBB for kDirect); -1 = default
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool invisible = false;  // draw a blank
};

// PC colour number to ANSI colour number: blue and red trade places.
constexpr int PcToAnsi(int pc) { return (pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2); }

// The xterm 256-colour index (16-255, the fixed cube and grey ramp) nearest to a colour.
int Nearest256(std::uint32_t rgb);

// Colour adapter: foreground bits 0-3, background bits 4-6, blink bit 7.
CellStyle ColourStyle(std::uint8_t attr, ColourDepth depth);
// Monochrome adapter: a background from 2 (green) up inverse, 0 under mask 0x77 invisible,
// foreground 1 underlined, bit 3 bright, bit 7 blink.
CellStyle MonoStyle(std::uint8_t attr);

// The VT100 line-drawing letter (as terminfo's acsc names it) that draws a
// code page 437 glyph, '\0' when there is none. Double lines get the single
// line of the same shape.
char AcsLetter(std::uint8_t ch);

}  // namespace kdv
