// The exact bytes the frame writer sends, pinned: fixed sequences of frames
// (random frames, edits of them, rows scrolled in random regions, long runs
// of one glyph, viewer pages moved by lines and pages, borders, short views)
// on terminals of several kinds. Each sequence's bytes are summed up as a
// length and a 64-bit FNV-1a digest that were taken from the writer as it
// chose its bytes when this test was written: a change in what it sends,
// even one byte, fails here. KDV_SCREEN_WRITER_DIGESTS=1 prints the table;
// KDV_SCREEN_WRITER_DUMP=FOLDER writes each sequence's bytes there, frame by
// frame, to find where two versions part.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/cp437.h"
#include "platform/terminal/screen_writer.h"

namespace kdv {
namespace {

constexpr int kRows = ScreenWriter::kRows;
constexpr int kCols = ScreenWriter::kCols;

// An xterm-like terminal, written out so that the bytes do not depend on the
// machine's terminal database.
TermCaps Xterm() {
  TermCaps c;
  c.cup = "\x1b[%i%p1%d;%p2%dH";
  c.cr = "\r";
  c.cud1 = "\n";
  c.cud = "\x1b[%p1%dB";
  c.cuu1 = "\x1b[A";
  c.cuu = "\x1b[%p1%dA";
  c.cuf1 = "\x1b[C";
  c.cuf = "\x1b[%p1%dC";
  c.cub1 = "\b";
  c.cub = "\x1b[%p1%dD";
  c.hpa = "\x1b[%i%p1%dG";
  c.vpa = "\x1b[%i%p1%dd";
  c.csr = "\x1b[%i%p1%d;%p2%dr";
  c.ind = "\n";
  c.indn = "\x1b[%p1%dS";
  c.ri = "\x1bM";
  c.rin = "\x1b[%p1%dT";
  c.il1 = "\x1b[L";
  c.il = "\x1b[%p1%dL";
  c.dl1 = "\x1b[M";
  c.dl = "\x1b[%p1%dM";
  c.clear = "\x1b[H\x1b[2J";
  c.el = "\x1b[K";
  c.ech = "\x1b[%p1%dX";
  c.ed = "\x1b[J";
  c.sgr0 = "\x1b(B\x1b[m";
  c.op = "\x1b[39;49m";
  c.bold = "\x1b[1m";
  c.smul = "\x1b[4m";
  c.rev = "\x1b[7m";
  c.blink = "\x1b[5m";
  c.setaf = "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m";
  c.setab = "\x1b[%?%p1%{8}%<%t4%p1%d%e%p1%{16}%<%t10%p1%{8}%-%d%e48;5;%p1%d%;m";
  c.rmam = "\x1b[?7l";
  c.smam = "\x1b[?7h";
  c.smacs = "\x1b(0";
  c.rmacs = "\x1b(B";
  c.rep = "%p1%c\x1b[%p2%{1}%-%db";
  c.am = true;
  c.xenl = true;
  c.bce = true;
  return c;
}

// Code page 437 in UTF-8, 0x00 and 0xFF blank; or, with line_drawing, the
// frame lines in the alternate character set and the rest as ASCII.
std::array<std::string, 256> Glyphs(bool line_drawing) {
  std::array<std::string, 256> g;
  for (int ch = 0; ch < 256; ++ch) {
    auto& glyph = g[static_cast<std::size_t>(ch)];
    if (line_drawing) {
      glyph = ch > 0x20 && ch < 0x7F ? std::string(1, static_cast<char>(ch)) : ch % 5 == 0 ? "?" : " ";
    } else {
      glyph = Cp437ToUtf8(std::string(1, static_cast<char>(ch)));
    }
  }
  if (line_drawing) {
    g[0xC4] = "\x1b(0q\x1b(B";
    g[0xB3] = "\x1b(0x\x1b(B";
    g[0xDA] = "\x1b(0l\x1b(B";
    g[0xB1] = "\x1b(0a\x1b(B";
  }
  g[0] = g[0x20] = g[0xFF] = " ";
  return g;
}

// Each draw is a statement of its own (or an initialiser): the order of a
// call's arguments is the compiler's, and the sequences must not depend on it.
struct Random {
  std::uint64_t s;
  std::uint64_t Next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  int Pick(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1)); }
};

struct Kind {
  const char* name;
  void (*adjust)(TermCaps&);
  bool line_drawing = false;
  int height = kRows, width = kCols;
  int top = 0, left = 0;  // the origin
  int frame_rows = kRows;
  std::uint64_t seed = 1;
};

// The viewer's page: frame lines, text rows from a document, a key line.
void Page(Random& text_random, int top, std::uint16_t frame, std::uint16_t help, std::vector<WantCell>& want) {
  for (WantCell& c : want) c = WantCell{' ', frame};
  const auto put = [&](int row, int col, std::uint8_t ch, std::uint16_t pen) {
    want[static_cast<std::size_t>((row - 1) * kCols + col - 1)] = WantCell{ch, pen};
  };
  for (int col = 1; col <= kCols; ++col) {
    put(1, col, 0xC4, frame);
    put(23, col, 0xC4, frame);
    put(24, col, col < 60 ? static_cast<std::uint8_t>('a' + col % 26) : ' ', help);
  }
  for (int row = 2; row <= 22; ++row) {
    put(row, 1, 0xB3, frame);
    put(row, kCols, 0xB3, frame);
    // The line's text is a function of its number, so that moved pages
    // show the same lines in other rows.
    const int line = top + row;
    Random r{static_cast<std::uint64_t>(line) * 7919u + text_random.s};
    const int width = line % 9 == 0 ? 0 : line % 9 == 8 ? r.Pick(5, 60) : r.Pick(60, 78);
    for (int i = 0; i < width; ++i)
      put(row, i + 2,
          r.Pick(0, 6) == 0 ? ' ' : static_cast<std::uint8_t>(r.Pick(0, 9) == 0 ? r.Pick(128, 175) : r.Pick('a', 'z')),
          frame);
  }
}

struct Digest {
  std::size_t size = 0;
  std::uint64_t hash = 14695981039346656037u;
  std::FILE* dump = nullptr;
  void Add(const std::string& bytes) {
    if (dump != nullptr) std::fprintf(dump, "%zu\n%s\n", bytes.size(), bytes.c_str());
    size += bytes.size();
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211u;
  }
};

Digest SendSequence(const Kind& kind) {
  TermCaps caps = Xterm();
  if (kind.adjust != nullptr) kind.adjust(caps);
  ScreenWriter writer(caps, Glyphs(kind.line_drawing), kind.height, kind.width);
  std::vector<std::uint16_t> pens;
  for (int fg : {-1, 0, 7, 14, 227})
    for (int bg : {-1, 1, 4, 19})
      for (const Pen& p : {Pen{fg, bg}, Pen{fg, bg, true}, Pen{fg, bg, false, false, true}, Pen{fg, bg, false, true},
                           Pen{fg, bg, false, false, false, true}})
        pens.push_back(writer.PenId(p));
  const std::uint16_t border = pens[3];
  if (kind.top > 0 || kind.left > 0) writer.SetOrigin(kind.top, kind.left, border);
  writer.SetFrameRows(kind.frame_rows);
  const int rows = kind.frame_rows;

  Random random{kind.seed};
  const auto any_pen = [&] {
    return pens[static_cast<std::size_t>(random.Pick(0, static_cast<int>(pens.size()) - 1))];
  };
  const auto blank = [&] {
    static const std::uint8_t b[] = {0x20, 0x20, 0x20, 0x00, 0xFF};
    return b[random.Pick(0, 4)];
  };
  std::vector<WantCell> frame(kRows * kCols);
  const auto at = [&](int row, int col) -> WantCell& {
    return frame[static_cast<std::size_t>((row - 1) * kCols + col - 1)];
  };
  const std::uint16_t page_pen = writer.PenId(Pen{227, 19});
  const std::uint16_t help_pen = writer.PenId(Pen{16, 248});
  Random text{kind.seed * 31u};
  int page_top = 600;
  Digest digest;
  if (const char* folder = std::getenv("KDV_SCREEN_WRITER_DUMP"))
    digest.dump = std::fopen((std::string(folder) + "/" + kind.name).c_str(), "w");
  for (int step = 0; step < 300; ++step) {
    const int what = random.Pick(0, 9);
    if (what == 0 || step == 0) {
      const std::uint16_t fill = any_pen();
      for (WantCell& c : frame) c = WantCell{blank(), fill};
    } else if (what == 1) {
      // Rows of a region moved up or down, the rest as it was.
      const int top = random.Pick(1, rows), bottom = random.Pick(top, rows);
      const int shift = random.Pick(-(bottom - top + 1), bottom - top + 1);
      const std::vector<WantCell> before = frame;
      const std::uint16_t fill = any_pen();
      for (int row = top; row <= bottom; ++row) {
        const int from = row + shift;
        for (int col = 1; col <= kCols; ++col)
          at(row, col) = from >= top && from <= bottom ? before[static_cast<std::size_t>((from - 1) * kCols + col - 1)]
                                                       : WantCell{blank(), fill};
      }
    } else if (what == 2) {
      const std::uint16_t fill = any_pen();
      const int from = random.Pick(1, rows);
      for (int row = from; row <= rows; ++row)
        for (int col = (row == from ? random.Pick(1, kCols) : 1); col <= kCols; ++col)
          at(row, col) = WantCell{blank(), fill};
    } else if (what <= 5) {
      // Viewer pages: a line, a page, or the same page again.
      static const int moves[] = {1, 1, -1, 21, -21, 0, 2, -3};
      page_top = std::max(0, page_top + moves[random.Pick(0, 7)]);
      Page(text, page_top, page_pen, help_pen, frame);
    }
    if (what >= 6 || what <= 2) {
      // Text that ends in blanks, runs of one glyph, boxes, odd cells.
      for (int i = random.Pick(0, 8); i > 0; --i) {
        const int row = random.Pick(1, rows), col = random.Pick(1, kCols), len = random.Pick(0, kCols - col + 1);
        const std::uint16_t pen = any_pen(), rest = random.Pick(0, 2) == 0 ? any_pen() : pen;
        static const int runs[] = {0, 0, 'x', '-', 0xC4, 0xB1, 0xDB, 0x84};
        const int same = runs[random.Pick(0, 7)];
        const bool mixed = random.Pick(0, 3) == 0;  // the run's pen changes halfway
        for (int c = col; c < col + len; ++c)
          at(row, c) = WantCell{static_cast<std::uint8_t>(same != 0 ? same : random.Pick('a', 'z')),
                                mixed && c > col + len / 2 ? rest : pen};
        for (int c = col + len; c <= kCols && random.Pick(0, 30) != 0; ++c) at(row, c) = WantCell{blank(), rest};
      }
      for (int i = random.Pick(0, 3); i > 0; --i) {
        const int top = random.Pick(1, rows), left = random.Pick(1, kCols);
        const int bottom = random.Pick(top, rows), right = random.Pick(left, kCols);
        const std::uint16_t pen = any_pen();
        for (int row = top; row <= bottom; ++row)
          for (int col = left; col <= right; ++col) at(row, col) = WantCell{blank(), pen};
      }
      for (int i = random.Pick(0, 5); i > 0; --i) {
        const int row = random.Pick(1, rows), col = random.Pick(1, kCols);
        at(row, col) = WantCell{static_cast<std::uint8_t>(random.Pick(0, 255)), any_pen()};
      }
    }
    if (random.Pick(0, 60) == 0) writer.Forget(kind.height, kind.width);
    std::string out;
    writer.Update(frame.data(), out);
    const int cursor_row = random.Pick(1, rows), cursor_col = random.Pick(1, kCols);
    writer.PlaceCursor(cursor_row, cursor_col, out);
    digest.Add(out);
  }
  std::string out;
  writer.Reset(out);
  digest.Add(out);
  if (digest.dump != nullptr) std::fclose(digest.dump);
  return digest;
}

struct Pinned {
  Kind kind;
  std::size_t size;
  std::uint64_t hash;
};

const Pinned kPinned[] = {
    {{"xterm", nullptr}, 215820, 0x56618e02e06a6348u},
    {{"xterm, second sequence", nullptr, false, kRows, kCols, 0, 0, kRows, 2}, 217767, 0x0e420901cf5f51d6u},
    {{"no bce", [](TermCaps& c) { c.bce = false; }}, 226858, 0xde813be5dcadf69du},
    {{"no erase", [](TermCaps& c) { c.el.clear(), c.ech.clear(), c.ed.clear(); }}, 220378, 0x40692d90b5743edfu},
    {{"no repeat", [](TermCaps& c) { c.rep.clear(); }}, 294033, 0xdc73ac532b466c59u},
    {{"repeat of one-byte characters only", [](TermCaps& c) { c.rep_whole_characters = false; }},
     251760,
     0xffe96a49d8762d53u},
    {{"line drawing set", nullptr, true}, 212617, 0xd2dcdcd49ee12508u},
    {{"wrap at once", [](TermCaps& c) { c.xenl = false; }}, 216349, 0x6d4a100bcc0ba406u},
    {{"wrap at once, no margin switch",
      [](TermCaps& c) {
        c.xenl = false;
        c.rmam.clear(), c.smam.clear();
      }},
     217574,
     0x6dbee40b714d692du},
    {{"line feed returns", [](TermCaps& c) { c.onlcr = true; }}, 216604, 0x69c9d9275bb0e11au},
    {{"larger terminal", nullptr, false, 30, 100}, 216143, 0x70b899505c52ea9eu},
    {{"larger terminal, no bce", [](TermCaps& c) { c.bce = false; }, false, 30, 100}, 216948, 0x19e2bf9bf66908d7u},
    {{"framed", nullptr, false, 30, 100, 2, 10}, 262559, 0x253c4d8f9a91469au},
    {{"short view", nullptr, false, 24, 80, 0, 0, 24}, 221235, 0xe70ab01d7410c3ddu},
    {{"no scroll region",
      [](TermCaps& c) {
        c.csr.clear();
        c.ind.clear(), c.indn.clear(), c.rin.clear();
      }},
     215636,
     0x72218cdc22c15554u},
    {{"absolute moves only",
      [](TermCaps& c) {
        c.cr.clear(), c.cud1.clear(), c.cud.clear(), c.cuu1.clear(), c.cuu.clear(), c.cuf1.clear();
        c.cuf.clear(), c.cub1.clear(), c.cub.clear(), c.hpa.clear(), c.vpa.clear(), c.ri.clear();
      }},
     225570,
     0x84697747b8566421u},
};

TEST(ScreenWriterBytes, SequencesSendThePinnedBytes) {
  const bool print = std::getenv("KDV_SCREEN_WRITER_DIGESTS") != nullptr;
  for (const Pinned& p : kPinned) {
    SCOPED_TRACE(p.kind.name);
    const Digest d = SendSequence(p.kind);
    if (print) std::printf("%s: %zu, 0x%016llxu\n", p.kind.name, d.size, static_cast<unsigned long long>(d.hash));
    EXPECT_EQ(d.size, p.size);
    EXPECT_EQ(d.hash, p.hash);
  }
}

}  // namespace
}  // namespace kdv
