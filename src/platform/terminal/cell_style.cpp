#include "platform/terminal/cell_style.h"

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/host/vga_palette.h"

namespace kdv {
namespace {

constexpr int Distance(std::uint32_t a, std::uint32_t b) {
  int sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    sum += d * d;
  }
  return sum;
}

constexpr std::uint32_t Xterm256Rgb(int index) {
  if (index >= 232) {
    const std::uint32_t v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return (v << 16) | (v << 8) | v;
  }
  constexpr std::uint32_t kLevels[6] = {0, 95, 135, 175, 215, 255};
  const int i = index - 16;
  return (kLevels[i / 36] << 16) | (kLevels[(i / 6) % 6] << 8) | kLevels[i % 6];
}

constexpr int NearestIndex(std::uint32_t rgb) {
  int best = 16;
  int best_distance = Distance(rgb, Xterm256Rgb(16));
  for (int i = 17; i < 256; ++i) {
    const int d = Distance(rgb, Xterm256Rgb(i));
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

// The 16 PC colours as 256-colour indices, worked out once by the compiler.
constexpr auto kVgaAs256 = [] {
  std::array<int, 16> table{};
  for (int i = 0; i < 16; ++i) table[static_cast<std::size_t>(i)] = NearestIndex(kVgaPalette[i]);
  return table;
}();

// The line-drawing letters for 176-223: shades, single lines, and for the
// double and mixed lines the single line of the same shape.
constexpr std::string_view kAcsBlock =
    "aaaxuuukkuxkjjjk"  // 176-191
    "mvwtqntt"          // 192-199
    "mlvwtqnvvwwmmlln"  // 200-215
    "njl0    ";         // 216-223
static_assert(kAcsBlock.size() == 48);

}  // namespace

int Nearest256(std::uint32_t rgb) { return NearestIndex(rgb); }

CellStyle ColourStyle(std::uint8_t attr, ColourDepth depth) {
  if (depth == ColourDepth::kNone) return MonoStyle(attr);
  CellStyle s;
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  s.blink = (attr & 0x80) != 0;
  switch (depth) {
    case ColourDepth::kEight:
      s.fg = PcToAnsi(fg & 7);
      s.bg = PcToAnsi(bg);
      s.bold = (fg & 8) != 0;
      break;
    case ColourDepth::kSixteen:
      s.fg = PcToAnsi(fg);
      s.bg = PcToAnsi(bg);
      break;
    case ColourDepth::k256:
      s.fg = kVgaAs256[static_cast<std::size_t>(fg)];
      s.bg = kVgaAs256[static_cast<std::size_t>(bg)];
      break;
    case ColourDepth::kDirect:
      s.fg = static_cast<int>(kVgaPalette[fg]);
      s.bg = static_cast<int>(kVgaPalette[bg]);
      break;
    case ColourDepth::kNone: break;
  }
  return s;
}

CellStyle MonoStyle(std::uint8_t attr) {
  CellStyle s;
  const int masked = attr & 0x77;
  if (masked == 0) {
    s.invisible = true;
    return s;
  }
  s.blink = (attr & 0x80) != 0;
  s.bold = (attr & 0x08) != 0;
  // A light background (green to light grey: the boxes, the edit field, the
  // highlight) shows inverse, so that a field's width can be seen; black and
  // blue stay the dark background.
  if (((attr >> 4) & 0x07) >= 2) {
    s.reverse = true;
  } else if ((attr & 0x07) == 1) {
    s.underline = true;
  }
  return s;
}

char AcsLetter(std::uint8_t ch) {
  if (ch >= 176 && ch <= 223) return kAcsBlock[ch - 176] == ' ' ? '\0' : kAcsBlock[ch - 176];
  switch (ch) {
    case 24: return '-';  // arrows
    case 25: return '.';
    case 26: return '+';
    case 27: return ',';
    case 156: return '}';  // pound sign
    case 227: return '{';  // pi
    case 241: return 'g';  // plus/minus
    case 242: return 'z';  // greater or equal
    case 243: return 'y';  // less or equal
    case 248: return 'f';  // degree
    case 249:
    case 250: return '~';  // bullets
    default: return '\0';
  }
}

}  // namespace kdv
