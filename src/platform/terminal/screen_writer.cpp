#include "platform/terminal/screen_writer.h"

#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/terminal/terminfo.h"

namespace kdv {
namespace {

std::string Cap(const char* name) { return TerminfoString(name); }

bool Flag(const char* name) { return tigetflag(name) > 0; }

std::string Param(const std::string& format, int a) {
  const char* s = tiparm(format.c_str(), a);
  return s != nullptr ? s : "";
}

std::string Param(const std::string& format, int a, int b) {
  const char* s = tiparm(format.c_str(), a, b);
  return s != nullptr ? s : "";
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

bool HasAttributes(const Pen& p) { return p.bold || p.underline || p.reverse || p.blink; }

}  // namespace

TermCaps TermCaps::FromTerminfo() {
  TermCaps c;
  c.cup = Cap("cup");
  c.cr = Cap("cr");
  c.cud1 = Cap("cud1");
  c.cud = Cap("cud");
  c.cuu1 = Cap("cuu1");
  c.cuu = Cap("cuu");
  c.cuf1 = Cap("cuf1");
  c.cuf = Cap("cuf");
  c.cub1 = Cap("cub1");
  c.cub = Cap("cub");
  c.hpa = Cap("hpa");
  c.vpa = Cap("vpa");
  c.csr = Cap("csr");
  c.ind = Cap("ind");
  c.indn = Cap("indn");
  c.ri = Cap("ri");
  c.rin = Cap("rin");
  c.il1 = Cap("il1");
  c.il = Cap("il");
  c.dl1 = Cap("dl1");
  c.dl = Cap("dl");
  c.clear = Cap("clear");
  c.sgr0 = Cap("sgr0");
  c.op = Cap("op");
  c.bold = Cap("bold");
  c.smul = Cap("smul");
  c.rev = Cap("rev");
  c.blink = Cap("blink");
  c.setaf = Cap("setaf");
  c.setab = Cap("setab");
  c.rmam = Cap("rmam");
  c.smam = Cap("smam");
  c.am = Flag("am");
  c.xenl = Flag("xenl");
  c.bce = Flag("bce");
  return c;
}

ScreenWriter::ScreenWriter(TermCaps caps, std::array<std::string, 256> glyphs, int height, int width)
    : caps_(std::move(caps)), glyphs_(std::move(glyphs)), lines_(height), cols_(width) {
  for (int i = 0; i < 256; ++i) blank_[static_cast<std::size_t>(i)] = glyphs_[static_cast<std::size_t>(i)] == " ";
  pens_.push_back(Pen{});
}

std::uint16_t ScreenWriter::PenId(const Pen& pen) {
  for (std::size_t i = 0; i < pens_.size(); ++i) {
    if (pens_[i] == pen) return static_cast<std::uint16_t>(i);
  }
  pens_.push_back(pen);
  return static_cast<std::uint16_t>(pens_.size() - 1);
}

std::uint16_t ScreenWriter::ErasedPen(std::uint16_t pen) {
  if (!caps_.bce || pen == kUnknown) return 0;
  const Pen& p = pens_[pen];
  return PenId(Pen{p.fg, p.bg});
}

// A blank shows only its background: it looks the same under any pen with
// that background, unless reverse or underline make the foreground visible.
bool ScreenWriter::BlankLooksSame(std::uint16_t a, std::uint16_t b) const {
  if (a == b) return true;
  const Pen& x = pens_[a];
  const Pen& y = pens_[b];
  return x.bg == y.bg && !x.reverse && !y.reverse && !x.underline && !y.underline;
}

void ScreenWriter::SetOrigin(int top, int left, std::uint16_t border_pen) {
  if (top == top_ && left == left_ && border_pen == border_pen_) return;
  top_ = top;
  left_ = left;
  border_pen_ = border_pen;
  Forget(lines_, cols_);
}

void ScreenWriter::Forget(int height, int width) {
  lines_ = height;
  cols_ = width;
  for (Cell& c : state_.cells) c = Cell{};
  state_.pen = kUnknown;
  state_.row = state_.col = state_.top = state_.bottom = 0;
  state_.all_unknown = true;
}

bool ScreenWriter::Same(const Cell& have, const WantCell& want) const {
  if (have.pen == kUnknown) return false;
  if (have.ch != want.ch) return IsBlank(have.ch) && IsBlank(want.ch) && BlankLooksSame(have.pen, want.pen);
  return have.pen == want.pen || (IsBlank(want.ch) && BlankLooksSame(have.pen, want.pen));
}

bool ScreenWriter::SameUnderPen(const WantCell& want, std::uint16_t pen) const {
  return pen != kUnknown && (pen == want.pen || (IsBlank(want.ch) && BlankLooksSame(pen, want.pen)));
}

std::string ScreenWriter::MoveString(const State& s, int row, int col) const {
  if (s.row == row && s.col == col) return {};
  std::string best;
  bool have_best = false;
  const auto consider = [&](std::string candidate) {
    if (!have_best || candidate.size() < best.size()) {
      best = std::move(candidate);
      have_best = true;
    }
  };
  if (!caps_.cup.empty()) consider(Param(caps_.cup, top_ + row - 1, left_ + col - 1));
  if (s.row <= 0 || s.col <= 0 || s.top <= 0) return best;

  // Vertical first (each way with the column it leaves), then horizontal.
  // Relative vertical moves stop at the scroll region's margins, and a line
  // feed at the region's bottom scrolls: such ways are not taken.
  struct Vertical {
    std::string bytes;
    int col;
  };
  Vertical ways[4];
  int n = 0;
  const int dr = row - s.row;
  if (dr == 0) {
    ways[n++] = {"", s.col};
  } else if (dr > 0) {
    const bool crosses = s.row <= s.bottom && row > s.bottom;
    if (!caps_.cud1.empty() && dr <= 3) {
      bool safe = true;
      for (int r = s.row; r < row; ++r) safe = safe && r != s.bottom && top_ + r != lines_;
      const bool returns = caps_.onlcr && caps_.cud1 == "\n";
      if (safe && !(returns && left_ > 0)) ways[n++] = {Repeat(caps_.cud1, dr), returns ? 1 : s.col};
    }
    if (!caps_.cud.empty() && !crosses) ways[n++] = {Param(caps_.cud, dr), s.col};
  } else {
    const bool crosses = s.row >= s.top && row < s.top;
    if (!caps_.cuu1.empty() && -dr <= 3 && !crosses) ways[n++] = {Repeat(caps_.cuu1, -dr), s.col};
    if (!caps_.cuu.empty() && !crosses) ways[n++] = {Param(caps_.cuu, -dr), s.col};
  }
  if (dr != 0 && !caps_.vpa.empty()) ways[n++] = {Param(caps_.vpa, top_ + row - 1), s.col};

  for (int i = 0; i < n; ++i) {
    const std::string& v = ways[i].bytes;
    const int dc = col - ways[i].col;
    if (dc == 0) {
      consider(v);
      continue;
    }
    if (dc > 0) {
      if (!caps_.cuf1.empty() && dc <= 3) consider(v + Repeat(caps_.cuf1, dc));
      if (!caps_.cuf.empty()) consider(v + Param(caps_.cuf, dc));
    } else {
      if (!caps_.cub1.empty() && -dc <= 4) consider(v + Repeat(caps_.cub1, -dc));
      if (!caps_.cub.empty()) consider(v + Param(caps_.cub, -dc));
    }
    if (!caps_.hpa.empty()) consider(v + Param(caps_.hpa, left_ + col - 1));
    if (!caps_.cr.empty() && left_ == 0) {
      if (col == 1) {
        consider(v + caps_.cr);
      } else {
        if (!caps_.cuf1.empty() && col - 1 <= 3) consider(v + caps_.cr + Repeat(caps_.cuf1, col - 1));
        if (!caps_.cuf.empty()) consider(v + caps_.cr + Param(caps_.cuf, col - 1));
      }
    }
  }
  return best;
}

void ScreenWriter::Move(State& s, int row, int col, std::string& out) const {
  out += MoveString(s, row, col);
  s.row = row;
  s.col = col;
}

void ScreenWriter::SetPen(State& s, std::uint16_t id, std::string& out) const {
  if (s.pen == id) return;
  const bool known = s.pen != kUnknown;
  const Pen c = known ? pens_[s.pen] : Pen{};
  const Pen& pen = pens_[id];
  const bool reset = !known || (c.bold && !pen.bold) || (c.underline && !pen.underline) ||
                     (c.reverse && !pen.reverse) || (c.blink && !pen.blink) || (c.fg >= 0 && pen.fg < 0) ||
                     (c.bg >= 0 && pen.bg < 0);
  Pen now = c;
  if (reset) {
    out += caps_.sgr0;
    const bool had_colour = !known || c.fg >= 0 || c.bg >= 0;
    if (had_colour && (pen.fg < 0 || pen.bg < 0)) out += caps_.op;
    now = Pen{};
  }
  if (pen.bold && !now.bold) out += caps_.bold;
  if (pen.underline && !now.underline) out += caps_.smul;
  if (pen.reverse && !now.reverse) out += caps_.rev;
  if (pen.blink && !now.blink) out += caps_.blink;
  if (pen.fg >= 0 && pen.fg != now.fg && !caps_.setaf.empty()) out += Param(caps_.setaf, pen.fg);
  if (pen.bg >= 0 && pen.bg != now.bg && !caps_.setab.empty()) out += Param(caps_.setab, pen.bg);
  s.pen = id;
}

void ScreenWriter::Put(State& s, int row, int col, const WantCell& cell, std::string& out) const {
  const std::string& glyph = glyphs_[cell.ch];
  if (left_ + col == cols_ && caps_.am) {
    // The last column: where the terminal wraps at once, the wrap would
    // scroll at the bottom of the screen or of the scroll region, so auto
    // margins are switched off for this cell, or the cell is left alone.
    const bool would_scroll = !caps_.xenl && (top_ + row == lines_ || row == s.bottom || s.bottom <= 0);
    if (would_scroll) {
      if (caps_.rmam.empty() || caps_.smam.empty()) return;
      out += caps_.rmam;
      out += glyph;
      out += caps_.smam;
    } else {
      out += glyph;
    }
    s.row = s.col = 0;  // past the edge: the next move is absolute
  } else {
    out += glyph;
    s.col = col + 1;
    if (left_ + col == cols_) s.row = s.col = 0;
  }
  s.cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)] = Cell{s.pen, cell.ch};
}

void ScreenWriter::ClearAll(State& s, const WantCell* want, std::string& out) {
  // The terminal is cleared with the background most blanks of the frame
  // have, where clearing takes the pen's background and the frame covers
  // the whole terminal; otherwise with the default colours.
  std::uint16_t fill = 0;
  if (caps_.bce && lines_ == kRows && cols_ == kCols && top_ == 0 && left_ == 0) {
    std::vector<std::pair<int, int>> counts;  // background, blanks
    for (int i = 0; i < kRows * kCols; ++i) {
      const WantCell& w = want[i];
      const Pen& p = pens_[w.pen];
      if (!IsBlank(w.ch) || p.reverse || p.underline) continue;
      auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == p.bg; });
      if (it == counts.end()) {
        counts.push_back({p.bg, 1});
      } else {
        ++it->second;
      }
    }
    auto most = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most != counts.end()) {
      for (int i = 0; i < kRows * kCols; ++i) {
        const Pen& p = pens_[want[i].pen];
        if (IsBlank(want[i].ch) && p.bg == most->first && !p.reverse && !p.underline) {
          fill = PenId(Pen{p.fg, p.bg});
          break;
        }
      }
    }
  }
  s.pen = kUnknown;
  SetPen(s, 0, out);
  if (!caps_.csr.empty()) out += Param(caps_.csr, 0, lines_ - 1);
  s.top = 1;
  s.bottom = lines_;
  SetPen(s, fill, out);
  out += caps_.clear;
  s.row = 1;
  s.col = 1;
  const std::uint16_t erased = ErasedPen(fill);
  for (Cell& c : s.cells) c = Cell{erased, ' '};
  if (top_ > 0 || left_ > 0) DrawBorder(s, out);
}

void ScreenWriter::DrawBorder(State& s, std::string& out) {
  if (caps_.cup.empty()) return;
  SetPen(s, border_pen_, out);
  // Blanks from (row, first) to (row, last) of the terminal, 1-based; the
  // bottom-right cell is left alone where writing it would scroll.
  const auto run = [&](int row, int first, int last) {
    if (row == lines_ && last == cols_ && caps_.am && !caps_.xenl) --last;
    if (last < first) return;
    out += Param(caps_.cup, row - 1, first - 1);
    out.append(static_cast<std::size_t>(last - first + 1), ' ');
  };
  for (int row = 1; row <= lines_; ++row) {
    if (row <= top_ || row > top_ + kRows) {
      run(row, 1, cols_);
    } else {
      run(row, 1, left_);
      run(row, left_ + kCols + 1, cols_);
    }
  }
  s.row = s.col = 0;
}

void ScreenWriter::WriteDiff(State& s, const WantCell* want, std::string& out) const {
  for (int row = 1; row <= kRows; ++row) {
    const int base = (row - 1) * kCols;
    for (int col = 1; col <= kCols; ++col) {
      const WantCell& w = want[base + col - 1];
      if (Same(s.cells[static_cast<std::size_t>(base + col - 1)], w)) continue;
      // Cells the cursor would pass over are written again when that is
      // cheaper than moving over them and needs no pen change.
      if (s.row == row && s.col > 0 && s.col < col && s.pen != kUnknown) {
        std::size_t cost = 0;
        bool fits = true;
        for (int x = s.col; x < col && fits; ++x) {
          const WantCell& g = want[base + x - 1];
          fits = SameUnderPen(g, s.pen);
          cost += glyphs_[g.ch].size();
        }
        if (fits && cost <= MoveString(s, row, col).size()) {
          for (int x = s.col; x < col; ++x) {
            const WantCell& g = want[base + x - 1];
            out += glyphs_[g.ch];
            s.cells[static_cast<std::size_t>(base + x - 1)] = Cell{s.pen, g.ch};
          }
          s.col = col;
        }
      }
      Move(s, row, col, out);
      if (!SameUnderPen(w, s.pen)) SetPen(s, w.pen, out);
      Put(s, row, col, w, out);
    }
  }
}

void ScreenWriter::Blank(State& s, int row, std::uint16_t pen) const {
  for (int col = 1; col <= kCols; ++col) s.cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)] = Cell{pen, ' '};
}

bool ScreenWriter::Scroll(State& s, const WantCell* want, int top, int bottom, int shift, ScrollBy how,
                          std::string& out) {
  const int n = std::abs(shift);
  if (n == 0 || n > bottom - top) return false;
  if (top_ > 0 || left_ > 0) return false;
  if (how == ScrollBy::kRegion) {
    if (caps_.csr.empty()) return false;
    if (shift > 0 && caps_.ind.empty() && caps_.indn.empty()) return false;
    if (shift < 0 && caps_.ri.empty() && caps_.rin.empty()) return false;
  } else {
    if (s.top <= 0 || top < s.top || bottom > s.bottom) return false;  // the block must lie in the region
    if ((caps_.dl1.empty() && caps_.dl.empty()) || (caps_.il1.empty() && caps_.il.empty())) return false;
  }
  // The rows that come in blank take the pen's background where the terminal
  // erases so: the pen of the first blank the frame has there is set first
  // (its text needs it anyway). A pen with attributes, or a terminal wider
  // than the frame (whose right part would be coloured too), is not used.
  if (caps_.bce && cols_ == kCols) {
    const int first = shift > 0 ? bottom - n + 1 : top;
    for (int i = (first - 1) * kCols; i < (first - 1 + n) * kCols; ++i) {
      if (IsBlank(want[i].ch) && !HasAttributes(pens_[want[i].pen])) {
        SetPen(s, want[i].pen, out);
        break;
      }
    }
  }
  if (s.pen == kUnknown || (caps_.bce && (HasAttributes(pens_[s.pen]) || cols_ != kCols))) SetPen(s, 0, out);
  const std::uint16_t erased = ErasedPen(s.pen);

  const auto shortest = [](const std::string& a, const std::string& b) -> std::string { return b.empty() || (!a.empty() && a.size() <= b.size()) ? a : b; };
  if (how == ScrollBy::kRegion) {
    if (s.top != top || s.bottom != bottom) {
      out += Param(caps_.csr, top - 1, bottom - 1);
      s.top = top;
      s.bottom = bottom;
      s.row = s.col = 0;  // some terminals home the cursor, some do not
    }
    if (shift > 0) {
      Move(s, bottom, s.row == bottom && s.col > 0 ? s.col : 1, out);
      const std::string many = caps_.indn.empty() ? "" : Param(caps_.indn, n);
      const bool by_ind = !caps_.ind.empty() && (many.empty() || Repeat(caps_.ind, n).size() <= many.size());
      out += by_ind ? Repeat(caps_.ind, n) : many;
      if (by_ind && caps_.onlcr && caps_.ind == "\n") s.col = 1;
    } else {
      Move(s, top, s.row == top && s.col > 0 ? s.col : 1, out);
      out += shortest(caps_.ri.empty() ? "" : Repeat(caps_.ri, n), caps_.rin.empty() ? "" : Param(caps_.rin, n));
    }
  } else {
    const std::string del = shortest(n == 1 ? caps_.dl1 : "", caps_.dl.empty() ? "" : Param(caps_.dl, n));
    const std::string ins = shortest(n == 1 ? caps_.il1 : "", caps_.il.empty() ? "" : Param(caps_.il, n));
    if (del.empty() || ins.empty()) return false;
    Move(s, shift > 0 ? top : bottom - n + 1, 1, out);
    out += del;
    s.col = 0;  // terminals differ on the column after these
    Move(s, shift > 0 ? bottom - n + 1 : top, 1, out);
    out += ins;
    s.col = 0;
  }
  if (shift > 0) {
    for (int row = top; row <= bottom - n; ++row) {
      std::copy_n(s.cells.begin() + (row + n - 1) * kCols, kCols, s.cells.begin() + (row - 1) * kCols);
    }
    for (int row = bottom - n + 1; row <= bottom; ++row) Blank(s, row, erased);
  } else {
    for (int row = bottom; row >= top + n; --row) {
      std::copy_n(s.cells.begin() + (row - n - 1) * kCols, kCols, s.cells.begin() + (row - 1) * kCols);
    }
    for (int row = top; row < top + n; ++row) Blank(s, row, erased);
  }
  return true;
}

bool ScreenWriter::RowEquals(const State& s, int have_row, const WantCell* want, int want_row) const {
  for (int col = 0; col < kCols; ++col) {
    if (!Same(s.cells[static_cast<std::size_t>((have_row - 1) * kCols + col)], want[(want_row - 1) * kCols + col])) return false;
  }
  return true;
}

void ScreenWriter::Update(const WantCell* want, std::string& out) {
  if (state_.all_unknown) {
    ClearAll(state_, want, out);
    state_.all_unknown = false;
  }
  // Blocks of rows that moved: for every shift, the longest run of rows the
  // frame wants that the terminal shows that many rows lower or higher.
  bool eq[kRows + 1][kRows + 1];  // [want row][shown row]
  for (int w = 1; w <= kRows; ++w) {
    for (int h = 1; h <= kRows; ++h) eq[w][h] = RowEquals(state_, h, want, w);
  }
  struct Block {
    int top, bottom, shift, gain;
  };
  std::vector<Block> blocks;
  for (int k = 1; k < kRows; ++k) {
    for (int dir : {1, -1}) {
      const int shift = k * dir;
      int run_start = 0, gain = 0;
      Block best{0, 0, 0, 0};
      for (int w = 1; w <= kRows + 1; ++w) {
        const int h = w + shift;
        const bool match = w <= kRows && h >= 1 && h <= kRows && eq[w][h];
        if (match) {
          if (run_start == 0) run_start = w, gain = 0;
          if (!eq[w][w]) ++gain;
        } else if (run_start != 0) {
          if (gain > best.gain) {
            // The region spans where the rows come from and where they go.
            best = shift > 0 ? Block{run_start, w - 1 + shift, shift, gain} : Block{run_start + shift, w - 1, shift, gain};
          }
          run_start = 0;
        }
      }
      if (best.gain > 0) blocks.push_back(best);
    }
  }
  if (blocks.empty()) {
    WriteDiff(state_, want, out);
    return;
  }
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.gain > b.gain; });
  if (blocks.size() > 3) blocks.resize(3);

  State best_state = state_;
  std::string best;
  WriteDiff(best_state, want, best);
  for (const Block& b : blocks) {
    for (ScrollBy how : {ScrollBy::kRegion, ScrollBy::kInsertDelete}) {
      State s = state_;
      std::string bytes;
      if (!Scroll(s, want, b.top, b.bottom, b.shift, how, bytes)) continue;
      WriteDiff(s, want, bytes);
      if (bytes.size() < best.size()) {
        best = std::move(bytes);
        best_state = std::move(s);
      }
    }
  }
  out += best;
  state_ = std::move(best_state);
}

void ScreenWriter::PlaceCursor(int row, int col, std::string& out) { Move(state_, row, col, out); }

void ScreenWriter::Reset(std::string& out) {
  if (state_.pen != 0) {
    state_.pen = kUnknown;
    SetPen(state_, 0, out);
  }
  if ((state_.top != 1 || state_.bottom != lines_) && !caps_.csr.empty()) {
    out += Param(caps_.csr, 0, lines_ - 1);
    state_.top = 1;
    state_.bottom = lines_;
    state_.row = state_.col = 0;
  }
  Move(state_, 1, 1, out);
}

}  // namespace kdv
