#pragma once
// Code page 437 in the character set of a locale that is not UTF-8 (Latin-1,
// Latin-9, ASCII and the like), and the ASCII stand-ins for what a set lacks.
#include <array>
#include <cstdint>
#include <string>

namespace kdv {

// A printable ASCII character standing for a code page 437 glyph.
char AsciiGlyph(std::uint8_t ch);

// Each code page 437 byte's glyph (the control range as its pictures, as in
// kCp437ToUnicode) in the character set the C library names codeset
// (nl_langinfo(CODESET)): its bytes there, or empty where the set lacks it.
// All empty where the set cannot be converted to.
std::array<std::string, 256> Cp437InCodeset(const char* codeset);

}  // namespace kdv
