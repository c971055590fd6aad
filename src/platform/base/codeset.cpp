#include "platform/base/codeset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>
#include <string_view>

#include "platform/base/cp437.h"

namespace kdv {
namespace {

// Glyphs 0-31 and 127-255 as ASCII; the rest stands for itself.
constexpr std::string_view kLowGlyphs = " oo****oooo*****><|!PS_|^v><L-^v";
constexpr std::string_view kHighGlyphs =
    "CueaaaaceeeiiiAA"   // 128-143
    "EaAooouuyOUcLYPf"   // 144-159
    "aiounNao?--22!<>"   // 160-175
    "###|++++++|+++++"   // 176-191
    "++++-++++++++=++"   // 192-207
    "+++++++++++#####"   // 208-223
    "aBGpSsutFOOd8oen"   // 224-239
    "=+><()/~o..vn2# ";  // 240-255

static_assert(kLowGlyphs.size() == 32 && kHighGlyphs.size() == 128);

// One character's UTF-8 bytes in the set cd converts to, appended to out;
// false where the set lacks it.
bool ConvertCharacter(iconv_t cd, std::string_view utf8, std::string& out) {
  std::string in_bytes(utf8);
  char converted[16];
  char* in = in_bytes.data();
  std::size_t in_left = in_bytes.size();
  char* to = converted;
  std::size_t to_left = sizeof converted;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
  if (iconv(cd, &in, &in_left, &to, &to_left) == static_cast<std::size_t>(-1) || in_left != 0) return false;
  // Back to the initial shift state, for the stateful sets.
  if (iconv(cd, nullptr, nullptr, &to, &to_left) == static_cast<std::size_t>(-1)) return false;
  out.append(converted, static_cast<std::size_t>(to - converted));
  return true;
}

}  // namespace

char AsciiGlyph(std::uint8_t ch) {
  if (ch < 32) return kLowGlyphs[ch];
  if (ch == 127) return '^';
  if (ch >= 128) return kHighGlyphs[ch - 128];
  return static_cast<char>(ch);
}

std::array<std::string, 256> Cp437InCodeset(const char* codeset) {
  std::array<std::string, 256> out;
  // From the glyphs' Unicode, not from iconv's own code page 437, which
  // has control codes where the PC draws pictures.
  const iconv_t cd = iconv_open(codeset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  for (int ch = 0; ch < 256; ++ch) {
    std::string utf8;
    AppendUtf8(utf8, kCp437ToUnicode[static_cast<std::size_t>(ch)]);
    std::string converted;
    if (ConvertCharacter(cd, utf8, converted)) out[static_cast<std::size_t>(ch)] = std::move(converted);
  }
  iconv_close(cd);
  return out;
}

std::string InLocaleCodeset(std::string_view utf8) {
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "UTF-8") == 0) return std::string(utf8);
  const iconv_t cd = iconv_open(codeset, "UTF-8");
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = Utf8SequenceLength(utf8, i);
    const std::string_view character = utf8.substr(i, length);
    i += length;
    // ASCII, or a byte that is no UTF-8, as it is.
    if (length == 1) {
      out += character;
      continue;
    }
    if (cd == reinterpret_cast<iconv_t>(-1) || !ConvertCharacter(cd, character, out)) {
      std::size_t at = 0;
      const int pc = UnicodeToCp437(DecodeUtf8(character, at));
      out += pc > 0 ? AsciiGlyph(static_cast<std::uint8_t>(pc)) : '?';
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return out;
}

}  // namespace kdv
