#include "platform/terminal/screen_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "platform/terminal/terminfo.h"
#include "platform/terminal/vt_screen.h"

namespace kdv {
namespace {

constexpr int kRows = ScreenWriter::kRows;
constexpr int kCols = ScreenWriter::kCols;

TermCaps XtermCaps() {
  static const bool loaded = [] {
    int err = 0;
    return LoadTerminfo("xterm-256color", STDOUT_FILENO, err);
  }();
  if (!loaded) return {};
  return TermCaps::FromTerminfo();
}

// Printable ASCII as itself; 0x00, 0x20 and 0xFF are the blanks.
std::array<std::string, 256> AsciiGlyphs() {
  std::array<std::string, 256> g;
  for (int ch = 0; ch < 256; ++ch) {
    const bool printable = ch > 0x20 && ch < 0x7F;
    g[static_cast<std::size_t>(ch)] = printable ? std::string(1, static_cast<char>(ch)) : ch % 7 == 0 ? "#" : " ";
  }
  g[0] = g[0x20] = g[0xFF] = " ";
  return g;
}

const std::array<std::string, 256>& Glyphs() {
  static const std::array<std::string, 256> glyphs = AsciiGlyphs();
  return glyphs;
}

bool IsBlankByte(std::uint8_t ch) { return Glyphs()[ch] == " "; }

// The terminal shows the frame: glyphs and pens, blanks by what they show
// (background, or foreground when reversed, and an underline); what lies
// beyond the frame on a larger terminal stays blank in the default colours.
::testing::AssertionResult Shows(const VtScreen& vt, const std::vector<WantCell>& want, const std::vector<Pen>& pens,
                                 int height, int width) {
  for (int row = 1; row <= height; ++row) {
    for (int col = 1; col <= width; ++col) {
      const VtScreen::Cell& c = vt.At(row, col);
      if (row > kRows || col > kCols) {
        if (c.glyph != " " || c.bg != -1 || c.reverse || c.underline)
          return ::testing::AssertionFailure()
                 << "outside the frame, (" << col << ", " << row << ") shows '" << c.glyph << "' on " << c.bg;
        continue;
      }
      const WantCell& w = want[static_cast<std::size_t>((row - 1) * kCols + col - 1)];
      const Pen& p = pens[w.pen];
      const bool blank = IsBlankByte(w.ch);
      bool same;
      if (blank) {
        same = c.glyph == " " && c.reverse == p.reverse && c.underline == p.underline &&
               (c.reverse ? c.fg : c.bg) == (p.reverse ? p.fg : p.bg);
      } else {
        same = c.glyph == Glyphs()[w.ch] && c.fg == p.fg && c.bg == p.bg && c.bold == p.bold &&
               c.underline == p.underline && c.reverse == p.reverse && c.blink == p.blink;
      }
      if (!same)
        return ::testing::AssertionFailure()
               << "cell (" << col << ", " << row << ") shows '" << c.glyph << "' " << c.fg << "/" << c.bg
               << (c.reverse ? " reverse" : "") << ", wanted byte " << int{w.ch} << " " << p.fg << "/" << p.bg
               << (p.reverse ? " reverse" : "");
    }
  }
  return ::testing::AssertionSuccess();
}

struct Variant {
  const char* name;
  bool bce;
  bool erase;  // el, ech and ed offered
  int height, width;
};

// Random frames full of runs of blanks (ends of rows, gaps inside rows, boxes,
// pages that turn blank below some row, rows that scrolled) in colours with
// and without attributes: replayed through the terminal model, every frame
// shows exactly.
TEST(ScreenWriter, RandomFramesWithErasedBlanksReplayExactly) {
  const TermCaps xterm = XtermCaps();
  if (xterm.cup.empty()) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  ASSERT_FALSE(xterm.el.empty());
  ASSERT_FALSE(xterm.ech.empty());
  ASSERT_FALSE(xterm.ed.empty());
  for (const Variant& v :
       {Variant{"bce", true, true, kRows, kCols}, Variant{"no bce", false, true, kRows, kCols},
        Variant{"no erase", true, false, kRows, kCols}, Variant{"larger terminal, bce", true, true, 30, 100},
        Variant{"larger terminal, no bce", false, true, 30, 100}}) {
    SCOPED_TRACE(v.name);
    TermCaps caps = xterm;
    caps.bce = v.bce;
    if (!v.erase) caps.el.clear(), caps.ech.clear(), caps.ed.clear();
    ScreenWriter writer(caps, AsciiGlyphs(), v.height, v.width);
    VtScreen vt(v.height, v.width, v.bce);
    std::vector<Pen> pens;
    std::vector<std::uint16_t> ids;
    for (int fg : {-1, 0, 7, 14})
      for (int bg : {-1, 1, 4, 7}) {
        for (const Pen& p : {Pen{fg, bg}, Pen{fg, bg, true}, Pen{fg, bg, false, false, true}, Pen{fg, bg, false, true},
                             Pen{fg, bg, false, false, false, true}}) {
          ids.push_back(writer.PenId(p));
          if (pens.size() <= ids.back()) pens.resize(ids.back() + 1u);
          pens[ids.back()] = p;
        }
      }
    std::mt19937 random(4711);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const auto any_pen = [&] { return ids[static_cast<std::size_t>(pick(0, static_cast<int>(ids.size()) - 1))]; };
    const auto blank = [&] {
      static const std::uint8_t b[] = {0x20, 0x20, 0x20, 0x00, 0xFF};
      return b[pick(0, 4)];
    };
    std::vector<WantCell> frame(kRows * kCols);
    const auto at = [&](int row, int col) -> WantCell& {
      return frame[static_cast<std::size_t>((row - 1) * kCols + col - 1)];
    };
    for (int step = 0; step < 400; ++step) {
      const int kind = pick(0, 5);
      if (kind == 0 || step == 0) {
        const std::uint16_t fill = any_pen();
        for (WantCell& c : frame) c = WantCell{blank(), fill};
      } else if (kind == 1) {
        const int shift = pick(-5, 5);
        std::vector<WantCell> moved(frame.size(), WantCell{' ', any_pen()});
        for (int row = 1; row <= kRows; ++row)
          if (row + shift >= 1 && row + shift <= kRows)
            for (int col = 1; col <= kCols; ++col)
              moved[static_cast<std::size_t>((row - 1) * kCols + col - 1)] = at(row + shift, col);
        frame = moved;
      } else if (kind == 2) {
        // The page turns blank below some row, in one look or almost.
        const std::uint16_t fill = any_pen();
        const int from = pick(1, kRows);
        for (int row = from; row <= kRows; ++row)
          for (int col = (row == from ? pick(1, kCols) : 1); col <= kCols; ++col)
            at(row, col) = WantCell{blank(), fill};
        if (pick(0, 1) == 0) at(pick(from, kRows), pick(1, kCols)).ch = 'x';
      }
      // Text lines that end in blanks, boxes of blanks, odd cells.
      for (int i = pick(0, 8); i > 0; --i) {
        const int row = pick(1, kRows), col = pick(1, kCols), len = pick(0, kCols - col + 1);
        const std::uint16_t pen = any_pen(), rest = pick(0, 2) == 0 ? any_pen() : pen;
        const int same = pick(0, 3) == 0 ? pick('a', 'z') : 0;  // a run of one letter, repeated
        for (int c = col; c < col + len; ++c)
          at(row, c) = WantCell{static_cast<std::uint8_t>(same != 0 ? same : pick('a', 'z')), pen};
        for (int c = col + len; c <= kCols && pick(0, 30) != 0; ++c) at(row, c) = WantCell{blank(), rest};
      }
      for (int i = pick(0, 3); i > 0; --i) {
        const int top = pick(1, kRows), left = pick(1, kCols);
        const int bottom = pick(top, kRows), right = pick(left, kCols);
        const std::uint16_t pen = any_pen();
        for (int row = top; row <= bottom; ++row)
          for (int col = left; col <= right; ++col) at(row, col) = WantCell{blank(), pen};
      }
      for (int i = pick(0, 5); i > 0; --i)
        at(pick(1, kRows), pick(1, kCols)) = WantCell{static_cast<std::uint8_t>(pick(0, 255)), any_pen()};
      std::string out;
      writer.Update(frame.data(), out);
      writer.PlaceCursor(pick(1, kRows), pick(1, kCols), out);
      vt.Feed(out);
      ASSERT_TRUE(Shows(vt, frame, pens, v.height, v.width))
          << "step " << step << ": " << ::testing::PrintToString(out);
    }
  }
}

// A page that turns blank below its first row costs the erase, not the blanks.
TEST(ScreenWriter, BlankPageIsErased) {
  const TermCaps caps = XtermCaps();
  if (caps.cup.empty()) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  ScreenWriter writer(caps, AsciiGlyphs(), kRows, kCols);
  const std::uint16_t text = writer.PenId(Pen{14, 4});
  const std::uint16_t bar = writer.PenId(Pen{0, 7});
  std::vector<WantCell> frame(kRows * kCols, WantCell{'t', text});
  for (int col = 0; col < kCols; ++col) frame[static_cast<std::size_t>((kRows - 1) * kCols + col)] = WantCell{' ', bar};
  std::string out;
  writer.Update(frame.data(), out);
  for (int i = kCols; i < (kRows - 1) * kCols; ++i) frame[static_cast<std::size_t>(i)].ch = ' ';
  out.clear();
  writer.Update(frame.data(), out);
  // Rows 2 to 24 turn blank: a move and an erase to the end of each row.
  EXPECT_LE(out.size(), 23u * 8) << ::testing::PrintToString(out);
  for (int i = kCols; i < kRows * kCols; ++i) frame[static_cast<std::size_t>(i)] = WantCell{' ', text};
  out.clear();
  writer.Update(frame.data(), out);
  // Everything below row 1 in one colour: one erase to the end of the screen.
  EXPECT_LE(out.size(), 16u) << ::testing::PrintToString(out);
}

// 24-bit colours that share their low 16 bits (white and light cyan,
// cyan and light grey) are different colours: each pen sends its own.
TEST(ScreenWriter, DirectColoursAreKeptApart) {
  int err = 0;
  UnloadTerminfo();
  const bool direct = LoadTerminfo("xterm-direct", STDOUT_FILENO, err);
  const TermCaps caps = direct ? TermCaps::FromTerminfo() : TermCaps{};
  UnloadTerminfo();
  LoadTerminfo("xterm-256color", STDOUT_FILENO, err);  // the other tests' entry again
  if (!direct) GTEST_SKIP() << "no terminfo entry for xterm-direct";
  ScreenWriter writer(caps, AsciiGlyphs(), kRows, kCols);
  const std::uint16_t first = writer.PenId(Pen{0x55FFFF, 0xAAAAAA});
  const std::uint16_t second = writer.PenId(Pen{0xFFFFFF, 0x00AAAA});
  std::vector<WantCell> frame(kRows * kCols, WantCell{'a', first});
  std::string out;
  writer.Update(frame.data(), out);
  EXPECT_NE(out.find("38:2::85:255:255m"), std::string::npos) << ::testing::PrintToString(out.substr(0, 80));
  for (WantCell& cell : frame) cell = WantCell{'b', second};
  out.clear();
  writer.Update(frame.data(), out);
  EXPECT_NE(out.find("38:2::255:255:255m"), std::string::npos) << ::testing::PrintToString(out.substr(0, 80));
  EXPECT_NE(out.find("48:2::0:170:170m"), std::string::npos) << ::testing::PrintToString(out.substr(0, 80));
}

// Runs of one glyph: repeated by the terminal where that is shorter, with the
// same cells shown as when every cell is written, and the cursor where the
// writer believes it (the next frame's cells land right).
TEST(ScreenWriter, RunsOfOneGlyphAreRepeated) {
  const TermCaps xterm = XtermCaps();
  if (xterm.cup.empty()) GTEST_SKIP() << "no terminfo entry for xterm-256color";
  ASSERT_EQ(xterm.rep, "%p1%c\x1b[%p2%{1}%-%db");
  constexpr std::uint8_t kDouble = 0xCD, kLine = 0xC4;
  std::array<std::string, 256> glyphs = AsciiGlyphs();
  glyphs[kDouble] = "\u2550";       // three bytes in UTF-8
  glyphs[kLine] = "\x1b(0q\x1b(B";  // a line-drawing letter in the alternate set
  struct Run {
    const char* name;
    std::uint8_t ch;
    int row, first, last;
    std::string rep;               // the terminal's rep
    std::size_t saved;             // bytes fewer than writing every cell
    bool whole_characters = true;  // the repeat takes multi-byte characters (not under tmux)
  };
  const std::string csi_b = xterm.rep;
  const std::string other = "%p1%c%p1%c\x1b[%p2%{2}%-%db";  // the character twice, then count-2
  for (const Run& run : {
           Run{"short run", 'x', 5, 10, 14, csi_b, 0},
           Run{"long run", 'x', 5, 10, 49, csi_b, 40 - 6},
           Run{"multi-byte", kDouble, 1, 2, 79, csi_b, 78 * 3 - 8},
           Run{"short multi-byte", kDouble, 1, 2, 3, csi_b, 0},
           Run{"to the last column", 'x', 7, 41, 80, csi_b, 39 - 6},
           Run{"to the bottom-right cell", '=', 25, 1, 80, csi_b, 79 - 6},
           Run{"alternate set", kLine, 3, 1, 60, csi_b, 60 * 7 - (3 + 6 + 3)},
           Run{"under tmux, multi-byte", kDouble, 1, 2, 79, csi_b, 0, false},
           Run{"under tmux, one byte", 'x', 5, 10, 49, csi_b, 40 - 6, false},
           Run{"under tmux, alternate set", kLine, 3, 1, 60, csi_b, 60 * 7 - (3 + 6 + 3), false},
           Run{"no rep", 'x', 5, 10, 49, "", 0},
           Run{"another rep form, one byte", 'x', 5, 10, 49, other, 40 - 7},
           Run{"another rep form, multi-byte", kDouble, 5, 10, 49, other, 0},
           Run{"another rep form, alternate set", kLine, 5, 10, 49, other, 40 * 7 - (3 + 7 + 3)},
       }) {
    SCOPED_TRACE(run.name);
    TermCaps with = xterm;
    with.rep = run.rep;
    with.rep_whole_characters = run.whole_characters;
    TermCaps without = xterm;
    without.rep.clear();
    ScreenWriter a(with, glyphs, kRows, kCols), b(without, glyphs, kRows, kCols);
    VtScreen vt_a(kRows, kCols), vt_b(kRows, kCols);
    const std::uint16_t pen = a.PenId(Pen{11, 4});
    ASSERT_EQ(pen, b.PenId(Pen{11, 4}));
    const std::uint16_t other_pen = a.PenId(Pen{0, 7});
    ASSERT_EQ(other_pen, b.PenId(Pen{0, 7}));
    std::vector<WantCell> frame(kRows * kCols, WantCell{' ', pen});
    std::string out_a, out_b;
    a.Update(frame.data(), out_a);
    b.Update(frame.data(), out_b);
    vt_a.Feed(out_a);
    vt_b.Feed(out_b);
    // The run, and in the next frame a cell on each side of it and one
    // inside, written from where the cursor was left.
    for (int col = run.first; col <= run.last; ++col)
      frame[static_cast<std::size_t>((run.row - 1) * kCols + col - 1)] = WantCell{run.ch, pen};
    out_a.clear(), out_b.clear();
    a.Update(frame.data(), out_a);
    b.Update(frame.data(), out_b);
    EXPECT_EQ(out_a.size() + run.saved, out_b.size()) << ::testing::PrintToString(out_a);
    if (run.saved == 0) {
      EXPECT_EQ(out_a, out_b);
    }
    vt_a.Feed(out_a);
    vt_b.Feed(out_b);
    for (int col : {run.first - 1, (run.first + run.last) / 2, run.last + 1})
      if (col >= 1 && col <= kCols) frame[static_cast<std::size_t>((run.row - 1) * kCols + col - 1)] = {'#', other_pen};
    out_a.clear(), out_b.clear();
    a.Update(frame.data(), out_a);
    b.Update(frame.data(), out_b);
    a.PlaceCursor(run.row, run.first, out_a);
    b.PlaceCursor(run.row, run.first, out_b);
    vt_a.Feed(out_a);
    vt_b.Feed(out_b);
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        const VtScreen::Cell &x = vt_a.At(row, col), &y = vt_b.At(row, col);
        ASSERT_TRUE(x.glyph == y.glyph && x.fg == y.fg && x.bg == y.bg)
            << "(" << col << ", " << row << ") shows '" << x.glyph << "' " << x.fg << "/" << x.bg << ", not '"
            << y.glyph << "' " << y.fg << "/" << y.bg;
      }
    }
    const int inside = (run.first + run.last) / 2;
    EXPECT_EQ(vt_a.At(run.row, inside).glyph, "#");
    // (the model shows a line-drawing cell by its letter)
    EXPECT_EQ(vt_a.At(run.row, run.last).glyph, run.ch == kLine ? "q" : glyphs[run.ch]);
    EXPECT_EQ(vt_a.scrolled_off(), 0);
    EXPECT_EQ(vt_a.cursor_row(), run.row);
    EXPECT_EQ(vt_a.cursor_col(), run.first);
  }
}

}  // namespace
}  // namespace kdv
