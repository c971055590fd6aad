// kdv_screenshots: pictures of real installer runs.
//
//   kdv_screenshots <distribution> <interpreter> <font.psf> <output folder>
//
// Every scene runs the whole installer on the headless PC with temporary
// drives (A: a copy of the distribution and the start directory, C: an empty
// hard disk, D: a small medium) and a script of key presses. Marks in the
// script take the screen as it stood when the program waited for the next
// key, check that an expected text is on it, and write it as a 640 x 400
// PNG in the VGA palette, drawn with the glyphs of a PC screen font (PSF 1
// or 2 with a Unicode table). Block and shade characters are drawn from
// their shape, so any text font serves. A scene whose script runs out or
// whose texts are missing fails the tool: a picture never shows a screen
// other than the one named.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "app/installer.h"
#include "console/keys.h"
#include "platform/base/cp437.h"
#include "platform/headless/headless.h"
#include "platform/host/vga_palette.h"

namespace fs = std::filesystem;

namespace {

using kdv::KeyCode;

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kWidth = kdv::kScreenColumns * kCellWidth;
constexpr int kHeight = kdv::kScreenRows * kCellHeight;

// ---- Screen font ---------------------------------------------------------

class ScreenFont {
 public:
  explicit ScreenFont(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(d.at(i)); };
    auto u32 = [&](std::size_t i) { return u8(i) | u8(i + 1) << 8 | u8(i + 2) << 16 | std::uint32_t(u8(i + 3)) << 24; };
    if (d.size() >= 32 && u32(0) == 0x864AB572u) {
      const std::uint32_t header = u32(8), flags = u32(12), count = u32(16), size = u32(20);
      height_ = static_cast<int>(u32(24));
      width_ = static_cast<int>(u32(28));
      if (!(flags & 1)) throw std::runtime_error(path + ": the font has no Unicode table");
      bitmaps_ = d.substr(header, std::size_t(count) * size);
      glyph_bytes_ = size;
      std::size_t i = header + std::size_t(count) * size;
      for (std::uint32_t glyph = 0; glyph < count && i < d.size(); ++glyph) {
        bool sequence = false;
        while (i < d.size() && u8(i) != 0xFF) {
          if (u8(i) == 0xFE) {
            sequence = true;
            ++i;
            continue;
          }
          const char32_t cp = kdv::DecodeUtf8(d, i);
          if (!sequence && !map_.count(cp)) map_[cp] = glyph;
        }
        ++i;
      }
    } else if (d.size() >= 4 && u8(0) == 0x36 && u8(1) == 0x04) {
      const int count = (u8(2) & 1) ? 512 : 256;
      height_ = u8(3);
      width_ = 8;
      glyph_bytes_ = static_cast<std::size_t>(height_);
      bitmaps_ = d.substr(4, std::size_t(count) * glyph_bytes_);
      if (!(u8(2) & 2)) throw std::runtime_error(path + ": the font has no Unicode table");
      std::size_t i = 4 + std::size_t(count) * glyph_bytes_;
      for (int glyph = 0; glyph < count && i + 1 < d.size(); ++glyph) {
        bool sequence = false;
        for (std::uint32_t v; i + 1 < d.size() && (v = u8(i) | u8(i + 1) << 8) != 0xFFFF; i += 2) {
          if (v == 0xFFFE)
            sequence = true;
          else if (!sequence && !map_.count(v))
            map_[v] = static_cast<std::uint32_t>(glyph);
        }
        i += 2;
      }
    } else {
      throw std::runtime_error(path + ": not a PSF screen font");
    }
    if (width_ != kCellWidth || height_ != kCellHeight)
      throw std::runtime_error(path + ": the font must have 8 x 16 glyphs");
  }

  // Pixel (x, y) of the glyph for `cp`; nullopt when the font lacks it.
  std::optional<std::uint32_t> Glyph(char32_t cp) const {
    auto it = map_.find(cp);
    if (it == map_.end()) return std::nullopt;
    return it->second;
  }
  bool Pixel(std::uint32_t glyph, int x, int y) const {
    const std::size_t row_bytes = (static_cast<std::size_t>(width_) + 7) / 8;
    const auto b = static_cast<std::uint8_t>(bitmaps_[glyph * glyph_bytes_ + y * row_bytes + x / 8]);
    return (b >> (7 - x % 8)) & 1;
  }

 private:
  int width_ = 0, height_ = 0;
  std::size_t glyph_bytes_ = 0;
  std::string bitmaps_;
  std::map<char32_t, std::uint32_t> map_;
};

// The box-drawing characters of code page 437 by their four arms (left,
// right, up, down): 0 none, 1 single line, 2 double line.
struct Arms {
  int l, r, u, d;
};

std::optional<Arms> BoxArms(char32_t cp) {
  switch (cp) {
    case U'\u2500': return Arms{1, 1, 0, 0};  // ─
    case U'\u2502': return Arms{0, 0, 1, 1};  // │
    case U'\u250C': return Arms{0, 1, 0, 1};  // ┌
    case U'\u2510': return Arms{1, 0, 0, 1};  // ┐
    case U'\u2514': return Arms{0, 1, 1, 0};  // └
    case U'\u2518': return Arms{1, 0, 1, 0};  // ┘
    case U'\u251C': return Arms{0, 1, 1, 1};  // ├
    case U'\u2524': return Arms{1, 0, 1, 1};  // ┤
    case U'\u252C': return Arms{1, 1, 0, 1};  // ┬
    case U'\u2534': return Arms{1, 1, 1, 0};  // ┴
    case U'\u253C': return Arms{1, 1, 1, 1};  // ┼
    case U'\u2550': return Arms{2, 2, 0, 0};  // ═
    case U'\u2551': return Arms{0, 0, 2, 2};  // ║
    case U'\u2552': return Arms{0, 2, 0, 1};  // ╒
    case U'\u2553': return Arms{0, 1, 0, 2};  // ╓
    case U'\u2554': return Arms{0, 2, 0, 2};  // ╔
    case U'\u2555': return Arms{2, 0, 0, 1};  // ╕
    case U'\u2556': return Arms{1, 0, 0, 2};  // ╖
    case U'\u2557': return Arms{2, 0, 0, 2};  // ╗
    case U'\u2558': return Arms{0, 2, 1, 0};  // ╘
    case U'\u2559': return Arms{0, 1, 2, 0};  // ╙
    case U'\u255A': return Arms{0, 2, 2, 0};  // ╚
    case U'\u255B': return Arms{2, 0, 1, 0};  // ╛
    case U'\u255C': return Arms{1, 0, 2, 0};  // ╜
    case U'\u255D': return Arms{2, 0, 2, 0};  // ╝
    case U'\u255E': return Arms{0, 2, 1, 1};  // ╞
    case U'\u255F': return Arms{0, 1, 2, 2};  // ╟
    case U'\u2560': return Arms{0, 2, 2, 2};  // ╠
    case U'\u2561': return Arms{2, 0, 1, 1};  // ╡
    case U'\u2562': return Arms{1, 0, 2, 2};  // ╢
    case U'\u2563': return Arms{2, 0, 2, 2};  // ╣
    case U'\u2564': return Arms{2, 2, 0, 1};  // ╤
    case U'\u2565': return Arms{1, 1, 0, 2};  // ╥
    case U'\u2566': return Arms{2, 2, 0, 2};  // ╦
    case U'\u2567': return Arms{2, 2, 1, 0};  // ╧
    case U'\u2568': return Arms{1, 1, 2, 0};  // ╨
    case U'\u2569': return Arms{2, 2, 2, 0};  // ╩
    case U'\u256A': return Arms{2, 2, 1, 1};  // ╪
    case U'\u256B': return Arms{1, 1, 2, 2};  // ╫
    case U'\u256C': return Arms{2, 2, 2, 2};  // ╬
    default: return std::nullopt;
  }
}

using CellBits = std::array<std::array<bool, kCellWidth>, kCellHeight>;

// Lines through the cell's centre (column 3, row 7); a double line is the
// pair one pixel either side. Where lines meet, each stops at the line it
// joins, so corners and junctions close as a PC's glyphs do.
CellBits DrawBox(const Arms& a) {
  constexpr int cx = 3, cy = 7, right = kCellWidth - 1, bottom = kCellHeight - 1;
  CellBits bits{};
  auto hline = [&](int y, int x0, int x1) {
    for (int x = x0; x <= x1; ++x) bits[y][x] = true;
  };
  auto vline = [&](int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y) bits[y][x] = true;
  };
  const bool vdouble_both = a.u == 2 && a.d == 2, vdouble_any = a.u == 2 || a.d == 2;
  const bool hdouble_both = a.l == 2 && a.r == 2, hdouble_any = a.l == 2 || a.r == 2;
  // Where one strand of a double arm ends, coming from direction `dir`
  // (-1 from the left or top, +1 from the right or bottom): at the crossing
  // arm on its own side (`arm`), else at the far strand of the other side's.
  auto meet = [](int arm, int other, int centre, int dir) {
    if (arm == 2) return centre + dir;
    if (arm == 1) return centre;
    if (other == 2) return centre - dir;
    return centre;
  };
  // Horizontal arms.
  if (a.l == 1 || a.r == 1) {
    const bool through = a.l == 1 && a.r == 1;
    if (a.l == 1) hline(cy, 0, through ? cx : vdouble_both ? cx - 1 : vdouble_any ? cx + 1 : cx);
    if (a.r == 1) hline(cy, through ? cx : vdouble_both ? cx + 1 : vdouble_any ? cx - 1 : cx, right);
  }
  if (a.l == 2) {
    hline(cy - 1, 0, meet(a.u, a.d, cx, -1));
    hline(cy + 1, 0, meet(a.d, a.u, cx, -1));
  }
  if (a.r == 2) {
    hline(cy - 1, meet(a.u, a.d, cx, +1), right);
    hline(cy + 1, meet(a.d, a.u, cx, +1), right);
  }
  // Vertical arms.
  if (a.u == 1 || a.d == 1) {
    const bool through = a.u == 1 && a.d == 1;
    if (a.u == 1) vline(cx, 0, through ? cy : hdouble_both ? cy - 1 : hdouble_any ? cy + 1 : cy);
    if (a.d == 1) vline(cx, through ? cy : hdouble_both ? cy + 1 : hdouble_any ? cy - 1 : cy, bottom);
  }
  if (a.u == 2) {
    vline(cx - 1, 0, meet(a.l, a.r, cy, -1));
    vline(cx + 1, 0, meet(a.r, a.l, cy, -1));
  }
  if (a.d == 2) {
    vline(cx - 1, meet(a.l, a.r, cy, +1), bottom);
    vline(cx + 1, meet(a.r, a.l, cy, +1), bottom);
  }
  return bits;
}

// Characters drawn from their shape: the box lines, and the blocks and
// shades that fill the cell edge to edge, as a PC character generator draws
// them; text fonts often approximate or lack these.
std::optional<bool> ShapePixel(char32_t cp, int x, int y) {
  if (auto arms = BoxArms(cp)) {
    static std::map<char32_t, CellBits> cache;
    auto it = cache.find(cp);
    if (it == cache.end()) it = cache.emplace(cp, DrawBox(*arms)).first;
    return it->second[y][x];
  }
  switch (cp) {
    case U'\u2588': return true;                                                         // full block
    case U'\u2580': return y < kCellHeight / 2;                                          // upper half
    case U'\u2584': return y >= kCellHeight / 2;                                         // lower half
    case U'\u258C': return x < kCellWidth / 2;                                           // left half
    case U'\u2590': return x >= kCellWidth / 2;                                          // right half
    case U'\u2591': return (x % 4 == 0 && y % 2 == 0) || (x % 4 == 2 && y % 2 == 1);     // light shade
    case U'\u2592': return (x + y) % 2 == 0;                                             // medium shade
    case U'\u2593': return !((x % 4 == 0 && y % 2 == 0) || (x % 4 == 2 && y % 2 == 1));  // dark shade
    default: return std::nullopt;
  }
}

// ---- PNG -----------------------------------------------------------------

std::uint32_t Crc32(const std::string& bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::uint32_t Adler32(const std::string& bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : bytes) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// A deflate stream in one block with the fixed Huffman codes, matches found
// through hash chains: small enough for text screens, where long runs of
// one colour dominate.
class Deflater {
 public:
  std::string Compress(const std::string& data) {
    Bits(1, 1);  // last block
    Bits(1, 2);  // fixed codes
    std::vector<int> head(1 << 15, -1), prev(data.size(), -1);
    auto hash = [&](std::size_t i) {
      return ((static_cast<unsigned char>(data[i]) << 10) ^ (static_cast<unsigned char>(data[i + 1]) << 5) ^
              static_cast<unsigned char>(data[i + 2])) &
             0x7FFF;
    };
    auto insert = [&](std::size_t i) {
      if (i + 2 >= data.size()) return;
      const int h = hash(i);
      prev[i] = head[h];
      head[h] = static_cast<int>(i);
    };
    std::size_t i = 0;
    while (i < data.size()) {
      int best_len = 0, best_dist = 0;
      if (i + 2 < data.size()) {
        int chain = 128;
        for (int j = head[hash(i)]; j >= 0 && chain-- > 0 && i - j <= 32768; j = prev[j]) {
          int len = 0;
          while (len < 258 && i + len < data.size() && data[j + len] == data[i + len]) ++len;
          if (len > best_len) {
            best_len = len;
            best_dist = static_cast<int>(i - j);
            if (len == 258) break;
          }
        }
      }
      if (best_len >= 3) {
        Match(best_len, best_dist);
        for (int k = 0; k < best_len; ++k) insert(i + k);
        i += best_len;
      } else {
        Symbol(static_cast<unsigned char>(data[i]));
        insert(i);
        ++i;
      }
    }
    Symbol(256);
    if (count_ > 0) out_.push_back(static_cast<char>(acc_ & 0xFF));
    return out_;
  }

 private:
  void Bits(std::uint32_t value, int count) {
    acc_ |= value << count_;
    count_ += count;
    while (count_ >= 8) {
      out_.push_back(static_cast<char>(acc_ & 0xFF));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  // Huffman codes go out most significant bit first.
  void Code(std::uint32_t code, int length) {
    std::uint32_t reversed = 0;
    for (int k = 0; k < length; ++k) reversed |= ((code >> k) & 1) << (length - 1 - k);
    Bits(reversed, length);
  }
  void Symbol(int s) {
    if (s <= 143)
      Code(0x30 + s, 8);
    else if (s <= 255)
      Code(0x190 + s - 144, 9);
    else if (s <= 279)
      Code(s - 256, 7);
    else
      Code(0xC0 + s - 280, 8);
  }
  void Match(int length, int distance) {
    static constexpr int kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr int kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr int kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                          33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                          1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    int l = 28;
    while (kLenBase[l] > length) --l;
    Symbol(257 + l);
    Bits(static_cast<std::uint32_t>(length - kLenBase[l]), kLenExtra[l]);
    int d = 29;
    while (kDistBase[d] > distance) --d;
    Code(static_cast<std::uint32_t>(d), 5);
    Bits(static_cast<std::uint32_t>(distance - kDistBase[d]), d < 4 ? 0 : d / 2 - 1);
  }

  std::string out_;
  std::uint32_t acc_ = 0;
  int count_ = 0;
};

void Put32(std::string& s, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void Chunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  png += body;
  Put32(png, Crc32(body));
}

// A 16-colour indexed PNG of `pixels` (one palette index per pixel).
std::string EncodePng(const std::vector<std::uint8_t>& pixels) {
  std::string raw;
  for (int y = 0; y < kHeight; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < kWidth; x += 2)
      raw.push_back(static_cast<char>(pixels[y * kWidth + x] << 4 | pixels[y * kWidth + x + 1]));
  }
  std::string zlib = "\x78\x01";
  zlib += Deflater().Compress(raw);
  Put32(zlib, Adler32(raw));

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Put32(ihdr, kWidth);
  Put32(ihdr, kHeight);
  ihdr += std::string("\x04\x03\x00\x00\x00", 5);  // 4 bits, indexed colour
  Chunk(png, "IHDR", ihdr);
  std::string palette;
  for (std::uint32_t rgb : kdv::kVgaPalette)
    for (int shift = 16; shift >= 0; shift -= 8) palette.push_back(static_cast<char>((rgb >> shift) & 0xFF));
  Chunk(png, "PLTE", palette);
  Chunk(png, "IDAT", zlib);
  Chunk(png, "IEND", "");
  return png;
}

// ---- Rendering -----------------------------------------------------------

struct Capture {
  kdv::VideoBuffer cells;
  kdv::Frame frame;
};

std::set<char32_t> g_missing_glyphs;

// The colour adapter: foreground bits 0-3, background bits 4-6; blinking
// text is shown in its visible phase.
std::vector<std::uint8_t> Render(const Capture& c, const ScreenFont& font) {
  std::vector<std::uint8_t> pixels(kWidth * kHeight);
  for (int row = 1; row <= kdv::kScreenRows; ++row) {
    for (int col = 1; col <= kdv::kScreenColumns; ++col) {
      const std::uint8_t ch = c.cells.Char(col, row), attr = c.cells.Attr(col, row);
      const std::uint8_t fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
      const char32_t cp = kdv::kCp437ToUnicode[ch];
      const auto glyph = font.Glyph(cp);
      const bool blank = ch == 0 || ch == 32 || ch == 255;
      if (!blank && !glyph && !ShapePixel(cp, 0, 0)) g_missing_glyphs.insert(cp);
      for (int y = 0; y < kCellHeight; ++y)
        for (int x = 0; x < kCellWidth; ++x) {
          bool on = false;
          if (blank)
            on = false;
          else if (auto shape = ShapePixel(cp, x, y))
            on = *shape;
          else if (glyph)
            on = font.Pixel(*glyph, x, y);
          else
            on = (x == 1 || x == 6 || y == 2 || y == 13) && x >= 1 && x <= 6 && y >= 2 && y <= 13;  // a hollow box
          pixels[((row - 1) * kCellHeight + y) * kWidth + (col - 1) * kCellWidth + x] = on ? fg : bg;
        }
    }
  }
  // The cursor: its scan lines (of the colour adapter's 8) scaled to the cell.
  const kdv::Frame& f = c.frame;
  if (f.cursor_visible && f.cursor_col >= 1 && f.cursor_col <= kdv::kScreenColumns && f.cursor_row >= 1 &&
      f.cursor_row <= kdv::kScreenRows && f.cursor_start <= f.cursor_end) {
    const std::uint8_t fg = c.cells.Attr(f.cursor_col, f.cursor_row) & 0x0F;
    const int top = std::min(f.cursor_start & 0x1F, 7) * 2, bottom = std::min(f.cursor_end & 0x1F, 7) * 2 + 1;
    for (int y = top; y <= bottom; ++y)
      for (int x = 0; x < kCellWidth; ++x)
        pixels[((f.cursor_row - 1) * kCellHeight + y) * kWidth + (f.cursor_col - 1) * kCellWidth + x] = fg;
  }
  return pixels;
}

// ---- Scenes --------------------------------------------------------------

struct Snap {
  std::string name;     // the picture's file name without .png
  std::string expects;  // UTF-8 text that must stand on one row of the screen
};
struct Text {
  std::string utf8;  // typed character by character
};
// One step of a script: a key code (a character or one of the console's
// codes), a picture, or text typed.
struct Step {
  Step(char ch) : v(static_cast<KeyCode>(ch)) {}
  Step(KeyCode code) : v(code) {}
  Step(Snap snap) : v(std::move(snap)) {}
  Step(Text text) : v(std::move(text)) {}
  std::variant<KeyCode, Snap, Text> v;
};

struct Scene {
  Scene(std::string name, std::vector<Step> steps, std::vector<std::string> remove_files = {},
        kdv::Environment extra = {}, bool copy_brings_nothing = false)
      : name(std::move(name)),
        steps(std::move(steps)),
        remove_files(std::move(remove_files)),
        extra(std::move(extra)),
        copy_brings_nothing(copy_brings_nothing) {}
  std::string name;
  std::vector<Step> steps;
  std::vector<std::string> remove_files;  // from the distribution on A:
  kdv::Environment extra;                 // more variables; an empty value removes one
  bool copy_brings_nothing;               // COPY runs, but no file arrives
};

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "kdv-shots-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

 private:
  std::string path_;
};

// Hands out the scripted keys one per wait and takes the marked pictures.
// A key is never "already pressed": the printer's key test sees none.
class SceneKeys : public kdv::KeySource {
 public:
  SceneKeys(const kdv::HeadlessDisplay& display, std::vector<Step> steps) : display_(display) {
    for (auto& step : steps) {
      if (auto* t = std::get_if<Text>(&step.v)) {
        for (char c : kdv::Utf8ToCp437(t->utf8)) queue_.push_back(kdv::PcKey{static_cast<std::uint8_t>(c), 0, false});
      } else if (auto* k = std::get_if<KeyCode>(&step.v)) {
        if (*k == kdv::KeyEsc)
          queue_.push_back(kdv::PcKey{27, 0, false});
        else if (auto scan = kdv::Keys::ScanCodeOf(*k))
          queue_.push_back(kdv::PcKey{0, *scan, false});
        else
          queue_.push_back(kdv::PcKey{*k, 0, false});
      } else {
        queue_.push_back(std::get<Snap>(step.v));
      }
    }
  }

  kdv::PcKey WaitKey() override {
    while (!queue_.empty() && std::holds_alternative<Snap>(queue_.front())) {
      taken_.emplace_back(std::get<Snap>(queue_.front()), Capture{display_.cells(), display_.last()});
      queue_.erase(queue_.begin());
    }
    if (queue_.empty()) throw kdv::KeyScriptExhausted();
    const kdv::PcKey key = std::get<kdv::PcKey>(queue_.front());
    queue_.erase(queue_.begin());
    return key;
  }
  bool KeyAvailable() override { return false; }

  std::size_t pending() const { return queue_.size(); }
  const std::vector<std::pair<Snap, Capture>>& taken() const { return taken_; }

 private:
  const kdv::HeadlessDisplay& display_;
  std::vector<std::variant<kdv::PcKey, Snap>> queue_;
  std::vector<std::pair<Snap, Capture>> taken_;
};

bool Shows(const kdv::VideoBuffer& cells, const std::string& utf8) {
  const std::string want = kdv::Utf8ToCp437(utf8);
  for (int row = 1; row <= kdv::kScreenRows; ++row)
    if (kdv::CellBytes(cells, 1, row, kdv::kScreenColumns).find(want) != std::string::npos) return true;
  return false;
}

// Runs one scene; returns the number of faults.
int RunScene(const Scene& scene, const std::string& distribution, const std::string& interpreter,
             const ScreenFont& font, const std::string& output) {
  TempDir a, c, d, work;
  for (const auto& entry : fs::directory_iterator(distribution))
    fs::copy_file(entry.path(), a / entry.path().filename().string());
  for (const auto& name : scene.remove_files) fs::remove(a / name);
  std::string comspec = interpreter;
  if (scene.copy_brings_nothing) {
    comspec = work / "command.sh";
    std::ofstream(comspec) << "#!/bin/sh\ncase \"$1\" in '/C COPY'*) exit 0;; esac\nexec '" << interpreter
                           << "' \"$@\"\n";
    chmod(comspec.c_str(), 0755);
  }
  kdv::PcConfig config;
  config.environment = {{"KORMELDAVINTE_DRIVE_A", a.path()},       {"KORMELDAVINTE_DRIVE_C", c.path()},
                        {"KORMELDAVINTE_DRIVE_D", d.path()},       {"KORMELDAVINTE_DRIVE_D_SIZE", "368640"},
                        {"KORMELDAVINTE_LPT1", work / "lpt1.out"}, {"COMSPEC", comspec}};
  for (const auto& [k, v] : scene.extra) {
    if (v.empty())
      config.environment.erase(k);
    else
      config.environment[k] = v;
  }
  config.start_directory = a.path();

  kdv::HeadlessDisplay display;
  SceneKeys keys(display, scene.steps);
  kdv::RecordingSpeaker speaker;
  kdv::VirtualClock clock;
  int faults = 0;
  try {
    kdv::Pc pc(display, keys, speaker, clock, config);
    kdv::Installer(pc).Run();
  } catch (const kdv::KeyScriptExhausted&) {
    std::cerr << scene.name << ": the program still waits for a key at the end of the script\n";
    ++faults;
  } catch (const kdv::ProgramExit& e) {
    std::cerr << scene.name << ": the program ended with code " << e.code << " " << e.report << "\n";
    ++faults;
  }
  if (keys.pending() > 0) {
    std::cerr << scene.name << ": the program ended with " << keys.pending() << " steps of the script left\n";
    ++faults;
  }
  for (const auto& [snap, capture] : keys.taken()) {
    if (!Shows(capture.cells, snap.expects)) {
      std::cerr << scene.name << ": " << snap.name << " does not show \"" << snap.expects << "\"\n";
      ++faults;
      continue;
    }
    const std::string path = output + "/" + snap.name + ".png";
    std::ofstream(path, std::ios::binary) << EncodePng(Render(capture, font));
    std::cout << path << "\n";
  }
  return faults;
}

std::vector<Scene> Scenes() {
  using namespace kdv;
  const Snap main{"main", "Installationsprogramm   für   K O R M E L D A V I N T E"};
  return {
      {"menus",
       {main, 'P', Snap{"menu-programm", " Installieren "}, KeyEsc, 'A', Snap{"menu-anleitung", " Drucken "}, KeyEsc,
        'L', Snap{"menu-lizenz", " Drucken "}, KeyEsc, 'R', Snap{"menu-registrierung", " Drucken "}, KeyEsc, 'E'}},
      {"installation",
       {'P', 'I', Snap{"drive", "Gültige Laufwerke:"}, KeyEnter, Snap{"directory", "[ Verzeichnis: ]"}, KeyEnter,
        Snap{"confirm", "Alles klar  (J/N)?"}, 'J', Snap{"success", "Installation beendet"}, 'E'}},
      {"help", {'P', 'I', KeyEnter, KeyAltH, Snap{"help", "Tasten im Eingabefeld"}, KeyEsc, KeyEsc, 'E'}},
      {"missing-document",
       {'P', 'I', KeyEnter, Snap{"fail-document", "Die Datei QZ7.DOC fehlt!"}, KeyEsc, 'E'},
       {"QZ7.DOC"}},
      {"missing-program", {'P', 'I', Snap{"fail-program", "Die Programmdatei fehlt!"}, KeyEsc, 'E'}, {"QZ7.COM"}},
      {"no-space", {'P', 'I', 'D', KeyEnter, KeyEnter, 'J', Snap{"fail-space", "reicht nicht aus!"}, KeyEsc, 'E'}},
      {"directory-error",
       {'P', 'I', KeyEnter, KeyCtrlY, Text{"NOPE\\WQZ7"}, KeyEnter, 'J',
        Snap{"fail-directory", "Fehler beim Anlegen des Verzeichnisses!"}, KeyEsc, 'E'}},
      {"not-installed",
       {'P', 'I', KeyEnter, KeyEnter, 'J', Snap{"fail-not-installed", "konnte nicht installiert werden!"}, KeyEsc, 'E'},
       {},
       {},
       true},
      {"viewer", {'A', 'L', Snap{"viewer", "Die kleine Bürokartei"}, KeyEsc, 'E'}},
      {"printing",
       {'A', 'D', Snap{"print-question", "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"}, 'J',
        Snap{"print-switch-on", "Bitte den Drucker einschalten!"}, ' ',
        Snap{"print-page-change", "Bitte ein neues Blatt einlegen!"}, KeyEsc, 'E'}},
      {"printer-not-ready",
       {'A', 'D', 'N', ' ', Snap{"printer-not-ready", "Drucker nicht betriebsbereit!"}, 'N', 'E'},
       {},
       {{"KORMELDAVINTE_LPT1", ""}}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: kdv_screenshots <distribution> <interpreter> <font.psf> <output folder>\n";
    return 2;
  }
  try {
    const ScreenFont font(argv[3]);
    fs::create_directories(argv[4]);
    int faults = 0;
    for (const Scene& scene : Scenes()) faults += RunScene(scene, argv[1], argv[2], font, argv[4]);
    for (char32_t cp : g_missing_glyphs)
      std::cerr << "warning: the font has no glyph for U+" << std::hex << static_cast<unsigned>(cp) << std::dec
                << "; drawn as a box\n";
    return faults == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "kdv_screenshots: " << e.what() << "\n";
    return 1;
  }
}
