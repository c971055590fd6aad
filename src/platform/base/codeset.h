#pragma once
// Code page 437 in the character set of a locale that is not UTF-8 (Latin-1,
// Latin-9, ASCII and the like), and the ASCII stand-ins for what a set lacks.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kdv {

// A printable ASCII character standing for a code page 437 glyph.
char AsciiGlyph(std::uint8_t ch);

// Each code page 437 byte's glyph (the control range as its pictures, as in
// kCp437ToUnicode) in the character set the C library names codeset
// (nl_langinfo(CODESET)): its bytes there, or empty where the set lacks it.
// All empty where the set cannot be converted to.
std::array<std::string, 256> Cp437InCodeset(const char* codeset);

// Our own UTF-8 text (messages, --help) in the character set of the
// current locale (LC_CTYPE): unchanged in a UTF-8 locale; elsewhere each
// character in that set's bytes, one the set lacks as the ASCII stand-in of
// its code page 437 glyph (or "?"). Bytes that are no UTF-8 (a host path in
// the locale's own set) pass unchanged.
std::string InLocaleCodeset(std::string_view utf8);

}  // namespace kdv
