#include "platform/terminal/screen_writer.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>
#include <utility>

#include "platform/terminal/terminfo.h"

namespace kdv {
namespace {

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// One character in UTF-8 of more than one byte.
bool IsMultiByteCharacter(const std::string& s) {
  if (s.size() < 2 || s.size() > 4) return false;
  const auto lead = static_cast<unsigned char>(s[0]);
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length != s.size() || lead > 0xF4) return false;
  for (std::size_t i = 1; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
  return true;
}

// Whether rep is exactly the character followed by CSI count-1 b.
bool RepIsCsiB(const std::string& rep) {
  if (rep.empty()) return false;
  for (int n : {2, 3, 10, 11, 80, 100}) {
    if (FormatCapability(rep, 'A', n) != "A\x1b[" + std::to_string(n - 1) + "b") return false;
  }
  return true;
}

// Most glyphs are one byte: appended as a byte.
void AppendGlyph(std::string& out, const std::string& glyph) {
  if (glyph.size() == 1) {
    out.push_back(glyph[0]);
  } else {
    out += glyph;
  }
}

bool HasAttributes(const Pen& p) { return p.bold || p.underline || p.reverse || p.blink; }

// A select-graphic-rendition sequence: ESC [ digits and semicolons m.
bool IsSgr(std::string_view s, std::size_t from = 0) {
  if (s.size() < from + 3 || s[from] != '\x1b' || s[from + 1] != '[' || s.back() != 'm') return false;
  for (std::size_t i = from + 2; i + 1 < s.size(); ++i)
    if ((s[i] < '0' || s[i] > '9') && s[i] != ';') return false;
  return true;
}

// Appends s to out; two renditions in a row become one sequence with both
// parameter lists ("\e[1m\e[7m" as "\e[1;7m"), never reaching back before
// `start`.
void AppendRendition(std::string& out, std::size_t start, const std::string& s) {
  const std::size_t last = out.rfind('\x1b');
  if (last != std::string::npos && last >= start && IsSgr(out, last) && IsSgr(s)) {
    const bool empty_before = out.size() - last == 3;  // "\e[m" is "\e[0m"
    out.pop_back();
    if (empty_before) out += '0';
    out += ';';
    if (s.size() == 3) out += '0';
    for (std::size_t i = 2; i + 1 < s.size(); ++i) out += s[i];
    out += 'm';
    return;
  }
  out += s;
}

}  // namespace

TermCaps TermCaps::FromTerminfo() {
  TermCaps c;
  c.cup = TerminfoString("cup");
  c.cr = TerminfoString("cr");
  c.cud1 = TerminfoString("cud1");
  c.cud = TerminfoString("cud");
  c.cuu1 = TerminfoString("cuu1");
  c.cuu = TerminfoString("cuu");
  c.cuf1 = TerminfoString("cuf1");
  c.cuf = TerminfoString("cuf");
  c.cub1 = TerminfoString("cub1");
  c.cub = TerminfoString("cub");
  c.hpa = TerminfoString("hpa");
  c.vpa = TerminfoString("vpa");
  c.csr = TerminfoString("csr");
  c.ind = TerminfoString("ind");
  c.indn = TerminfoString("indn");
  c.ri = TerminfoString("ri");
  c.rin = TerminfoString("rin");
  c.il1 = TerminfoString("il1");
  c.il = TerminfoString("il");
  c.dl1 = TerminfoString("dl1");
  c.dl = TerminfoString("dl");
  c.clear = TerminfoString("clear");
  c.el = TerminfoString("el");
  c.ech = TerminfoString("ech");
  c.ed = TerminfoString("ed");
  c.sgr0 = TerminfoString("sgr0");
  c.op = TerminfoString("op");
  c.bold = TerminfoString("bold");
  c.smul = TerminfoString("smul");
  c.rev = TerminfoString("rev");
  c.blink = TerminfoString("blink");
  c.setaf = TerminfoString("setaf");
  c.setab = TerminfoString("setab");
  c.rmam = TerminfoString("rmam");
  c.smam = TerminfoString("smam");
  c.smacs = TerminfoString("smacs");
  c.rmacs = TerminfoString("rmacs");
  c.rep = TerminfoString("rep");
  // tmux (which names itself in TMUX in its panes) repeats one-byte
  // characters only, also where TERM names a terminal that repeats any.
  const char* tmux = std::getenv("TMUX");
  c.rep_whole_characters = tmux == nullptr || *tmux == '\0';
  c.am = TerminfoFlag("am");
  c.xenl = TerminfoFlag("xenl");
  c.bce = TerminfoFlag("bce");
  return c;
}

ScreenWriter::ScreenWriter(TermCaps caps, std::array<std::string, 256> glyphs, int height, int width)
    : caps_(std::move(caps)), glyphs_(std::move(glyphs)), lines_(height), cols_(width) {
  std::map<std::string_view, std::uint8_t> first_with;
  for (std::size_t i = 0; i < 256; ++i) {
    blank_[i] = glyphs_[i] == " ";
    glyph_id_[i] = first_with.emplace(glyphs_[i], static_cast<std::uint8_t>(i)).first->second;
  }
  // A glyph of one printable ASCII byte goes into rep as its character (%c
  // sends one byte). A glyph of several bytes cannot: it is written once
  // itself and then repeated by the CSI part alone, and only where rep is
  // exactly the character followed by CSI count-1 b (the repeat of the
  // preceding graphic character, which takes a whole UTF-8 character in
  // the terminals that have it).
  // A line-drawing glyph is its letter between the switch into the
  // alternate character set and back: the letter goes into rep while the
  // alternate set is on (after the switch back, the repeat would follow a
  // control sequence and repeat nothing, or the plain letter).
  rep_csi_b_ = RepIsCsiB(caps_.rep);
  const bool csi_b = caps_.rep_whole_characters && rep_csi_b_;
  const std::size_t acs = caps_.smacs.size() + caps_.rmacs.size();
  for (std::size_t i = 0; i < 256 && !caps_.rep.empty(); ++i) {
    const std::string& g = glyphs_[i];
    if (g.size() == 1 && g[0] >= 0x20 && g[0] < 0x7F) {
      repeat_by_[i] = RepeatBy::kParam;
    } else if (csi_b && IsMultiByteCharacter(g)) {
      repeat_by_[i] = RepeatBy::kCsi;
    } else if (!caps_.smacs.empty() && !caps_.rmacs.empty() && g.size() == acs + 1 && g.starts_with(caps_.smacs) &&
               g.ends_with(caps_.rmacs) && g[caps_.smacs.size()] > 0x20 && g[caps_.smacs.size()] < 0x7F) {
      repeat_by_[i] = RepeatBy::kAlternate;
    }
  }
  pens_.push_back(Pen{});
  blank_look_.push_back(BlankLook(pens_[0], 0));
}

std::uint16_t ScreenWriter::PenId(const Pen& pen) {
  for (std::size_t i = 0; i < pens_.size(); ++i) {
    if (pens_[i] == pen) return static_cast<std::uint16_t>(i);
  }
  pens_.push_back(pen);
  const auto id = static_cast<std::uint16_t>(pens_.size() - 1);
  blank_look_.push_back(BlankLook(pen, id));
  return id;
}

std::uint16_t ScreenWriter::ErasedPen(std::uint16_t pen) {
  if (!caps_.bce || pen == kUnknown) return 0;
  if (erased_pen_.size() <= pen) erased_pen_.resize(pens_.size(), kUnknown);
  if (erased_pen_[pen] == kUnknown) {
    const Pen p = pens_[pen];
    const std::uint16_t erased = PenId(Pen{p.fg, p.bg});
    erased_pen_[pen] = erased;
  }
  return erased_pen_[pen];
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

void ScreenWriter::SetFrameRows(int rows) {
  if (rows == rows_ || rows < 1 || rows > kRows) return;
  rows_ = rows;
  Forget(lines_, cols_);
}

void ScreenWriter::Forget(int height, int width) {
  lines_ = height;
  cols_ = width;
  for (Cell& c : state_->cells) c = Cell{};
  state_->printed.fill(State::kNone);
  state_->pen = kUnknown;
  state_->row = state_->col = state_->top = state_->bottom = 0;
  state_->all_unknown = true;
}

bool ScreenWriter::Same(const Cell& have, const WantCell& want) const {
  if (have.pen == kUnknown) return false;
  if (have.ch != want.ch) return IsBlank(have.ch) && IsBlank(want.ch) && BlankLooksSame(have.pen, want.pen);
  return have.pen == want.pen || (IsBlank(want.ch) && BlankLooksSame(have.pen, want.pen));
}

bool ScreenWriter::SameUnderPen(const WantCell& want, std::uint16_t pen) const {
  return pen != kUnknown && (pen == want.pen || (IsBlank(want.ch) && BlankLooksSame(pen, want.pen)));
}

const std::string& ScreenWriter::Format(Fmt which, int a, int b) const {
  // Arguments within the frame are looked up by index, others by key.
  const bool two = which == Fmt::kCup || which == Fmt::kCsr;
  std::size_t index = 0;
  bool indexed = which != Fmt::kRep && a >= 0 && b >= 0 && (two ? a <= kRows && b <= kCols : a < 512 && b == 0);
  if (indexed) {
    index = two ? static_cast<std::size_t>(a * (kCols + 1) + b) : static_cast<std::size_t>(a);
    auto& slots = format_slots_[static_cast<int>(which)];
    if (slots.size() <= index) slots.resize(two ? (kRows + 1) * (kCols + 1) : 512);
    if (slots[index]) return *slots[index];
  }
  auto& cache = formatted_[static_cast<int>(which)];
  // Both arguments whole: a 24-bit colour is an argument too.
  const auto key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32 | static_cast<std::uint32_t>(b);
  const auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const std::string* format = nullptr;
  switch (which) {
    case Fmt::kCup: format = &caps_.cup; break;
    case Fmt::kCud: format = &caps_.cud; break;
    case Fmt::kCuu: format = &caps_.cuu; break;
    case Fmt::kCuf: format = &caps_.cuf; break;
    case Fmt::kCub: format = &caps_.cub; break;
    case Fmt::kHpa: format = &caps_.hpa; break;
    case Fmt::kVpa: format = &caps_.vpa; break;
    case Fmt::kCsr: format = &caps_.csr; break;
    case Fmt::kIndn: format = &caps_.indn; break;
    case Fmt::kRin: format = &caps_.rin; break;
    case Fmt::kIl: format = &caps_.il; break;
    case Fmt::kDl: format = &caps_.dl; break;
    case Fmt::kSetaf: format = &caps_.setaf; break;
    case Fmt::kSetab: format = &caps_.setab; break;
    case Fmt::kEch: format = &caps_.ech; break;
    case Fmt::kRep: format = &caps_.rep; break;
    case Fmt::kCount: break;
  }
  std::string text;
  const bool two_args = two || which == Fmt::kRep;
  if (format != nullptr && !format->empty()) text = FormatCapability(*format, a, two_args ? b : 0);
  const std::string& kept = cache.emplace(key, std::move(text)).first->second;
  if (indexed) format_slots_[static_cast<int>(which)][index] = &kept;  // map nodes do not move
  return kept;
}

int ScreenWriter::VerticalWays(const State& s, int from_row, int from_col, int row, VerticalWay (&ways)[4]) const {
  // Relative vertical moves stop at the scroll region's margins, and a line
  // feed at the region's bottom scrolls: such ways are not taken. Lengths
  // are compared before any bytes are put together.
  int n = 0;
  const auto vertical = [&](const std::string& bytes, int times, int leaves_col) {
    if (bytes.empty()) return;
    ways[n] = VerticalWay{MoveWay{}, leaves_col};
    ways[n++].way.Add(bytes, times);
  };
  const int dr = row - from_row;
  if (dr == 0) {
    ways[n++] = VerticalWay{MoveWay{}, from_col};
  } else if (dr > 0) {
    const bool crosses = from_row <= s.bottom && row > s.bottom;
    if (!caps_.cud1.empty() && dr <= 3) {
      bool safe = true;
      for (int r = from_row; r < row; ++r) safe = safe && r != s.bottom && top_ + r != lines_;
      const bool returns = caps_.onlcr && caps_.cud1 == "\n";
      if (safe && !(returns && left_ > 0)) vertical(caps_.cud1, dr, returns ? 1 : from_col);
    }
    if (!caps_.cud.empty() && !crosses) vertical(Format(Fmt::kCud, dr), 1, from_col);
  } else {
    const bool crosses = from_row >= s.top && row < s.top;
    if (!caps_.cuu1.empty() && -dr <= 3 && !crosses) vertical(caps_.cuu1, -dr, from_col);
    // A reverse line feed is an upward move too, away from the region's top.
    if (!caps_.ri.empty() && -dr <= 3 && !crosses) vertical(caps_.ri, -dr, from_col);
    if (!caps_.cuu.empty() && !crosses) vertical(Format(Fmt::kCuu, -dr), 1, from_col);
  }
  if (dr != 0 && !caps_.vpa.empty()) vertical(Format(Fmt::kVpa, top_ + row - 1), 1, from_col);
  return n;
}

ScreenWriter::MoveWay ScreenWriter::BestMove(const State& s, int from_row, int from_col, int row, int col) const {
  MoveWay best;
  if (from_row == row && from_col == col) {
    best.found = true;
    return best;
  }
  const auto consider = [&](const MoveWay& way) {
    if (!best.found || way.cost < best.cost) {
      best = way;
      best.found = true;
    }
  };
  const auto then = [&](const MoveWay& before, const std::string& bytes, int times) {
    if (bytes.empty()) return;
    MoveWay way = before;
    way.Add(bytes, times);
    consider(way);
  };
  if (!caps_.cup.empty()) then(MoveWay{}, Format(Fmt::kCup, top_ + row - 1, left_ + col - 1), 1);
  if (from_row <= 0 || from_col <= 0 || s.top <= 0) return best;

  // Vertical first (each way with the column it leaves), then horizontal.
  VerticalWay ways[4];
  const int n = VerticalWays(s, from_row, from_col, row, ways);
  for (int i = 0; i < n; ++i) {
    const MoveWay& v = ways[i].way;
    const int dc = col - ways[i].col;
    if (dc == 0) {
      consider(v);
      continue;
    }
    if (dc > 0) {
      if (!caps_.cuf1.empty() && dc <= 3) then(v, caps_.cuf1, dc);
      if (!caps_.cuf.empty()) then(v, Format(Fmt::kCuf, dc), 1);
    } else {
      if (!caps_.cub1.empty() && -dc <= 4) then(v, caps_.cub1, -dc);
      if (!caps_.cub.empty()) then(v, Format(Fmt::kCub, -dc), 1);
    }
    if (!caps_.hpa.empty()) then(v, Format(Fmt::kHpa, left_ + col - 1), 1);
    if (!caps_.cr.empty() && left_ == 0) {
      MoveWay back = v;
      back.Add(caps_.cr, 1);
      if (col == 1) {
        consider(back);
      } else {
        if (!caps_.cuf1.empty() && col - 1 <= 3) then(back, caps_.cuf1, col - 1);
        if (!caps_.cuf.empty()) then(back, Format(Fmt::kCuf, col - 1), 1);
      }
    }
  }
  return best;
}

std::size_t ScreenWriter::ForwardFloor() const {
  if (forward_floor_ == 0) {
    // The shortest any move to the right on the same row can be: the
    // arguments' smallest forms are the shortest.
    std::size_t floor = kMaxGapBytes + 1;
    const auto bound = [&](std::size_t n, bool usable) {
      if (usable && n > 0) floor = std::min(floor, n);
    };
    const std::size_t cuf = caps_.cuf.empty() ? 0 : Format(Fmt::kCuf, 1).size();
    bound(caps_.cuf1.size(), true);
    bound(cuf, true);
    bound(caps_.hpa.empty() ? 0 : Format(Fmt::kHpa, 0).size(), true);
    bound(caps_.cup.empty() ? 0 : Format(Fmt::kCup, 0, 0).size(), true);
    const std::size_t after_cr =
        std::min(caps_.cuf1.empty() ? kMaxGapBytes + 1 : caps_.cuf1.size(), cuf == 0 ? kMaxGapBytes + 1 : cuf);
    bound(caps_.cr.size() + after_cr, !caps_.cr.empty());
    forward_floor_ = floor;
  }
  return forward_floor_;
}

std::size_t ScreenWriter::MoveCost(const State& s, int from_row, int from_col, int row, int col) const {
  return BestMove(s, from_row, from_col, row, col).cost;
}

void ScreenWriter::Move(State& s, int row, int col, std::string& out) const {
  Follow(s, BestMove(s, s.row, s.col, row, col), row, col, out);
}

void ScreenWriter::Follow(State& s, const MoveWay& way, int row, int col, std::string& out) const {
  for (int i = 0; i < way.parts; ++i)
    for (int k = 0; k < way.times[i]; ++k) out += *way.part[i];
  s.row = row;
  s.col = col;
}

void ScreenWriter::PenChange(std::uint16_t from, std::uint16_t to, std::string& out) const {
  if (from == to) return;
  const bool known = from != kUnknown;
  const Pen c = known ? pens_[from] : Pen{};
  const Pen& pen = pens_[to];
  const bool reset = !known || (c.bold && !pen.bold) || (c.underline && !pen.underline) ||
                     (c.reverse && !pen.reverse) || (c.blink && !pen.blink) || (c.fg >= 0 && pen.fg < 0) ||
                     (c.bg >= 0 && pen.bg < 0);
  Pen now = c;
  std::size_t start = out.size();
  const auto add = [&](const std::string& s) { AppendRendition(out, start, s); };
  if (reset) {
    out += caps_.sgr0;  // kept apart: the plain reset stays recognisable
    start = out.size();
    const bool had_colour = !known || c.fg >= 0 || c.bg >= 0;
    if (had_colour && (pen.fg < 0 || pen.bg < 0)) add(caps_.op);
    now = Pen{};
  }
  if (pen.bold && !now.bold) add(caps_.bold);
  if (pen.underline && !now.underline) add(caps_.smul);
  if (pen.reverse && !now.reverse) add(caps_.rev);
  if (pen.blink && !now.blink) add(caps_.blink);
  if (pen.fg >= 0 && pen.fg != now.fg && !caps_.setaf.empty()) add(Format(Fmt::kSetaf, pen.fg));
  if (pen.bg >= 0 && pen.bg != now.bg && !caps_.setab.empty()) add(Format(Fmt::kSetab, pen.bg));
}

std::size_t ScreenWriter::PenCost(std::uint16_t from, std::uint16_t to) const {
  if (from == to) return 0;
  std::string bytes;
  PenChange(from, to, bytes);
  return bytes.size();
}

void ScreenWriter::SetPen(State& s, std::uint16_t id, std::string& out) const {
  PenChange(s.pen, id, out);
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
      if (caps_.rmam.empty() || caps_.smam.empty()) {
        s.printed[static_cast<std::size_t>(row)] = State::kLeft;
        return;
      }
      out += caps_.rmam;
      AppendGlyph(out, glyph);
      out += caps_.smam;
    } else {
      AppendGlyph(out, glyph);
    }
    s.row = s.col = 0;  // past the edge: the next move is absolute
  } else {
    AppendGlyph(out, glyph);
    s.col = col + 1;
    if (left_ + col == cols_) s.row = s.col = 0;
  }
  s.cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)] = Cell{s.pen, cell.ch};
  Touch(s, row);
}

std::size_t ScreenWriter::RepSize(std::uint8_t letter, int n) const {
  // In the CSI form the length depends on the count only.
  if (!rep_csi_b_ || n > kCols) return Format(Fmt::kRep, letter, n).size();
  std::uint8_t& known = rep_size_[static_cast<std::size_t>(n)];
  if (known == 0) known = static_cast<std::uint8_t>(Format(Fmt::kRep, 'A', n).size());
  return known;
}

std::size_t ScreenWriter::RepeatCost(std::uint8_t ch, int n) const {
  switch (repeat_by_[ch]) {
    case RepeatBy::kParam: return RepSize(static_cast<unsigned char>(glyphs_[ch][0]), n);
    case RepeatBy::kCsi: return glyphs_[ch].size() + RepSize('A', n) - 1;
    case RepeatBy::kAlternate: return caps_.smacs.size() + RepSize(AlternateLetter(ch), n) + caps_.rmacs.size();
    case RepeatBy::kNone: break;
  }
  return 0;
}

void ScreenWriter::PutRepeat(std::uint8_t ch, int n, std::string& out) const {
  if (repeat_by_[ch] == RepeatBy::kParam) {
    out += Format(Fmt::kRep, static_cast<unsigned char>(glyphs_[ch][0]), n);
  } else if (repeat_by_[ch] == RepeatBy::kAlternate) {
    out += caps_.smacs;
    out += Format(Fmt::kRep, AlternateLetter(ch), n);
    out += caps_.rmacs;
  } else {
    out += glyphs_[ch];
    out.append(Format(Fmt::kRep, 'A', n), 1);
  }
}

int ScreenWriter::PutRun(State& s, const WantCell* want, int row, int col, std::string& out) const {
  const int base = (row - 1) * kCols;
  const WantCell& w = want[base + col - 1];
  if (repeat_by_[w.ch] != RepeatBy::kNone) {
    // The run: the same glyph looking right under the current pen, up to
    // its last cell that differs. It stops before the terminal's last
    // column, whose wrap rules Put keeps: a repeat always leaves the cursor
    // just after it on the same row.
    const int limit = std::min(kCols, cols_ - left_ - 1);
    int last_diff = col;
    for (int c = col + 1; c <= limit; ++c) {
      const WantCell& next = want[base + c - 1];
      if (!SameGlyph(next.ch, w.ch) || !SameUnderPen(next, s.pen)) break;
      if (!Same(s.cells[static_cast<std::size_t>(base + c - 1)], next)) last_diff = c;
    }
    const int n = last_diff - col + 1;
    if (n >= 2 && RepeatCost(w.ch, n) < glyphs_[w.ch].size() * static_cast<std::size_t>(n)) {
      PutRepeat(w.ch, n, out);
      for (int c = col; c <= last_diff; ++c)
        s.cells[static_cast<std::size_t>(base + c - 1)] = Cell{s.pen, want[base + c - 1].ch};
      Touch(s, row);
      s.col = last_diff + 1;
      return last_diff;
    }
  }
  Put(s, row, col, w, out);
  return col;
}

std::size_t ScreenWriter::GlyphsCost(const WantCell* want, std::size_t limit) const {
  std::size_t cost = 0;
  const std::size_t floor = ForwardFloor();
  for (int row = 0; row < rows_ && cost < limit; ++row) {
    int gap = 0;  // blanks since the row's last glyph: moved over or rewritten
    bool started = false;
    for (int col = 0; col < kCols;) {
      const WantCell& w = want[row * kCols + col];
      int n = 1;
      while (col + n < kCols && want[row * kCols + col + n].ch == w.ch && want[row * kCols + col + n].pen == w.pen) ++n;
      if (IsBlank(w.ch)) {
        gap += n;
      } else {
        if (started) cost += std::min(static_cast<std::size_t>(gap), floor);
        started = true;
        gap = 0;
        const std::size_t written = glyphs_[w.ch].size() * static_cast<std::size_t>(n);
        const std::size_t repeated = n >= 2 && repeat_by_[w.ch] != RepeatBy::kNone ? RepeatCost(w.ch, n) : 0;
        cost += repeated > 0 && repeated < written ? repeated : written;
      }
      col += n;
    }
  }
  return cost;
}

void ScreenWriter::ClearAll(State& s, const WantCell* want, std::string& out) {
  // The terminal is cleared with the background most blanks of the frame
  // have, where clearing takes the pen's background and the frame covers
  // the whole terminal; otherwise with the default colours.
  std::uint16_t fill = 0;
  if (caps_.bce && lines_ == rows_ && cols_ == kCols && top_ == 0 && left_ == 0) {
    std::vector<std::pair<int, int>> counts;  // background, blanks
    for (int i = 0; i < rows_ * kCols; ++i) {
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
    auto most = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most != counts.end()) {
      for (int i = 0; i < rows_ * kCols; ++i) {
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
  if (!caps_.csr.empty()) out += Format(Fmt::kCsr, 0, lines_ - 1);
  s.top = 1;
  s.bottom = lines_;
  SetPen(s, fill, out);
  out += caps_.clear;
  s.row = 1;
  s.col = 1;
  const std::uint16_t erased = ErasedPen(fill);
  for (Cell& c : s.cells) c = Cell{erased, ' '};
  s.printed.fill(State::kNone);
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
    out += FormatCapability(caps_.cup, row - 1, first - 1);
    out.append(static_cast<std::size_t>(last - first + 1), ' ');
  };
  for (int row = 1; row <= lines_; ++row) {
    if (row <= top_ || row > top_ + rows_) {
      run(row, 1, cols_);
    } else {
      run(row, 1, left_);
      run(row, left_ + kCols + 1, cols_);
    }
  }
  s.row = s.col = 0;  // the cursor stands in the border
}

bool ScreenWriter::EraseBelowFits(const State& s, const WantCell* want, int row, std::uint16_t look,
                                  bool coloured) const {
  bool by_ed = !caps_.ed.empty() && row < rows_ && ((lines_ == rows_ && cols_ == kCols) || !coloured);
  if (by_ed) {
    bool below_differs = false;
    for (int i = row * kCols; i < rows_ * kCols && by_ed; ++i) {
      by_ed = IsBlank(want[i].ch) && BlankLooksSame(look, want[i].pen);
      below_differs = below_differs || !Same(s.cells[static_cast<std::size_t>(i)], want[i]);
    }
    by_ed = by_ed && below_differs;
  }
  return by_ed;
}

const std::string* ScreenWriter::CheapestErase(const State& s, const WantCell* want, int row, int col, int last_diff,
                                               bool can_el, std::uint16_t pen, std::size_t write_cost) const {
  const int base = (row - 1) * kCols;
  const int n = last_diff - col + 1;
  const std::size_t pen_cost = PenCost(s.pen, pen);
  const std::string* erase = nullptr;
  std::size_t erase_cost = write_cost;
  if (can_el && pen_cost + caps_.el.size() < erase_cost) {
    erase = &caps_.el;
    erase_cost = pen_cost + caps_.el.size();
  }
  if (!caps_.ech.empty() && !(can_el && erase == &caps_.el)) {
    const std::string& ech = Format(Fmt::kEch, n);
    std::size_t cost = pen_cost + ech.size();
    for (int c = last_diff + 1; c <= kCols && cost < erase_cost; ++c) {
      if (Same(s.cells[static_cast<std::size_t>(base + c - 1)], want[base + c - 1])) continue;
      const std::size_t from_start = MoveCost(s, row, col, row, c);
      const std::size_t from_after = MoveCost(s, row, last_diff + 1, row, c);
      cost += from_start > from_after ? from_start - from_after : 0;
      break;
    }
    if (!ech.empty() && cost < erase_cost) {
      erase = &ech;
      erase_cost = cost;
    }
  }
  return erase;
}

ScreenWriter::RunDone ScreenWriter::EraseRun(State& s, const WantCell* want, int row, int col, std::string& out) {
  const int base = (row - 1) * kCols;
  const auto cell = [&](int r, int c) -> const Cell& {
    return s.cells[static_cast<std::size_t>((r - 1) * kCols + c - 1)];
  };
  const WantCell& w = want[base + col - 1];
  const Pen wp = pens_[w.pen];  // a copy: PenId may add pens
  if (wp.reverse || wp.underline) return {col, false};
  // The pen to erase with: where erased cells take the pen's background it
  // is a pen of the blank's colours without attributes; elsewhere the
  // default colours are set first, so that any terminal erases alike.
  std::uint16_t pen = 0;
  if (caps_.bce) {
    const bool current_fits = s.pen != kUnknown && !HasAttributes(pens_[s.pen]) && pens_[s.pen].bg == wp.bg;
    pen = current_fits ? s.pen : ErasedPen(w.pen);
  } else if (wp.bg >= 0) {
    return {col, false};
  }
  const std::uint16_t look = ErasedPen(pen);
  int end = col;  // the run: blanks that erasing leaves looking right
  int last_diff = col;
  while (end < kCols) {
    const WantCell& next = want[base + end];
    if (!IsBlank(next.ch) || !BlankLooksSame(look, next.pen)) break;
    ++end;
    if (!Same(cell(row, end), next)) last_diff = end;
  }
  const int n = last_diff - col + 1;

  // Erasing in a colour also colours what lies beyond the frame on a larger
  // terminal; in the default colours it leaves that as it was.
  const bool coloured = pens_[look].bg >= 0;
  const bool to_end = end == kCols;
  // With a border around the frame nothing erases past the frame's edge.
  const bool framed = top_ > 0 || left_ > 0;
  const bool by_ed = to_end && !framed && EraseBelowFits(s, want, row, look, coloured);
  const bool can_el = to_end && !framed && !caps_.el.empty() && (cols_ == kCols || !coloured);

  // Costs from the run's first cell on: writing puts one byte per blank and
  // leaves the cursor after the run; erasing leaves it where it was. A run
  // written under the current pen for no more than the shortest erase stays
  // written.
  const bool pen_fits = SameUnderPen(w, s.pen);
  if (!by_ed && pen_fits && (last_diff != cols_ || !caps_.am || caps_.xenl)) {
    std::size_t shortest = can_el ? caps_.el.size() : kMaxGapBytes;
    if (!caps_.ech.empty()) shortest = std::min(shortest, Format(Fmt::kEch, 1).size());
    if (static_cast<std::size_t>(n) <= shortest) return {last_diff, false};
  }
  std::size_t write_cost = static_cast<std::size_t>(n) + (pen_fits ? 0 : PenCost(s.pen, w.pen));
  if (last_diff == cols_ && caps_.am && !caps_.xenl) write_cost += caps_.rmam.size() + caps_.smam.size();
  const std::string* erase = CheapestErase(s, want, row, col, last_diff, can_el, pen, write_cost);
  if (by_ed) erase = &caps_.ed;
  if (erase == nullptr) return {last_diff, false};

  Move(s, row, col, out);
  SetPen(s, pen, out);
  out += *erase;
  const int last = erase == &caps_.ed ? kCols * (rows_ - row + 1) : erase == &caps_.el ? kCols : last_diff;
  for (int i = base + col - 1; i < base + last && i < rows_ * kCols; ++i) {
    s.cells[static_cast<std::size_t>(i)] = Cell{look, ' '};
    Touch(s, i / kCols + 1);
  }
  return {last, true};
}

void ScreenWriter::WriteDiff(State& s, const WantCell* want, std::string& out, std::size_t* row_bytes, const bool* same,
                             std::size_t limit) {
  for (int row = 1; row <= rows_ && out.size() < limit; ++row) {
    if (same != nullptr && same[row]) continue;  // nothing differs: nothing is written
    const int base = (row - 1) * kCols;
    const int this_row = row;
    const std::size_t row_start = out.size();
    int written_until = 0;  // blanks found cheaper to write than to erase
    for (int col = 1; col <= kCols; ++col) {
      const WantCell& w = want[base + col - 1];
      if (Same(s.cells[static_cast<std::size_t>(base + col - 1)], w)) continue;
      if (IsBlank(w.ch) && col > written_until) {
        const RunDone run = EraseRun(s, want, row, col, out);
        if (run.erased) {
          if (run.last > kCols) row = rows_;  // the rest of the screen is erased
          col = run.last;
          continue;
        }
        written_until = run.last;
      }
      // Cells the cursor would pass over are written again when that is
      // cheaper than moving over them and needs no pen change; a gap no
      // dearer than the cheapest move forward is so without working the
      // move out.
      bool rewritten = false;
      MoveWay way;
      if (s.row == row && s.col > 0 && s.col < col && s.pen != kUnknown) {
        std::size_t cost = 0;
        bool fits = true;
        for (int x = s.col; x < col && fits && cost <= kMaxGapBytes; ++x) {
          const WantCell& g = want[base + x - 1];
          fits = SameUnderPen(g, s.pen);
          cost += glyphs_[g.ch].size();
        }
        if (fits && cost > ForwardFloor()) way = BestMove(s, s.row, s.col, row, col);
        if (fits && cost <= (way.found ? way.cost : ForwardFloor())) {
          for (int x = s.col; x < col; ++x) {
            const WantCell& g = want[base + x - 1];
            AppendGlyph(out, glyphs_[g.ch]);
            s.cells[static_cast<std::size_t>(base + x - 1)] = Cell{s.pen, g.ch};
          }
          Touch(s, row);
          s.col = col;
          rewritten = true;
        }
      }
      if (!rewritten && (s.row != row || s.col != col))
        Follow(s, way.found ? way : BestMove(s, s.row, s.col, row, col), row, col, out);
      if (!SameUnderPen(w, s.pen)) SetPen(s, w.pen, out);
      // Only a glyph the next cell repeats can start a run.
      if (col < kCols && repeat_by_[w.ch] != RepeatBy::kNone && SameGlyph(want[base + col].ch, w.ch)) {
        col = PutRun(s, want, row, col, out);
      } else {
        Put(s, row, col, w, out);
      }
    }
    if (row_bytes != nullptr) row_bytes[this_row] = out.size() - row_start;
  }
}

void ScreenWriter::Blank(State& s, int row, std::uint16_t pen) const {
  for (int col = 1; col <= kCols; ++col)
    s.cells[static_cast<std::size_t>((row - 1) * kCols + col - 1)] = Cell{pen, ' '};
  Touch(s, row);
}

bool ScreenWriter::CanScroll(const State& s, int top, int bottom, int shift, ScrollBy how) const {
  const int n = std::abs(shift);
  if (n == 0 || n > bottom - top) return false;
  if (top_ > 0 || left_ > 0) return false;  // the border would move with the rows
  if (how == ScrollBy::kRegion) {
    if (caps_.csr.empty()) return false;
    if (shift > 0 && caps_.ind.empty() && caps_.indn.empty()) return false;
    if (shift < 0 && caps_.ri.empty() && caps_.rin.empty()) return false;
  } else {
    if (s.top <= 0 || top < s.top || bottom > s.bottom) return false;  // the block must lie in the region
    if ((caps_.dl1.empty() && caps_.dl.empty()) || (caps_.il1.empty() && caps_.il.empty())) return false;
  }
  return true;
}

void ScreenWriter::SetScrollPen(State& s, const WantCell* want, int top, int bottom, int shift, std::string& out) {
  const int n = std::abs(shift);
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
}

bool ScreenWriter::SendScroll(State& s, int top, int bottom, int shift, ScrollBy how, std::string& out) const {
  const int n = std::abs(shift);
  const auto shortest = [](const std::string& a, const std::string& b) -> std::string {
    return b.empty() || (!a.empty() && a.size() <= b.size()) ? a : b;
  };
  if (how == ScrollBy::kRegion) {
    if (s.top != top || s.bottom != bottom) {
      out += Format(Fmt::kCsr, top - 1, bottom - 1);
      s.top = top;
      s.bottom = bottom;
      s.row = s.col = 0;  // some terminals home the cursor, some do not
    }
    if (shift > 0) {
      Move(s, bottom, s.row == bottom && s.col > 0 ? s.col : 1, out);
      const std::string many = caps_.indn.empty() ? "" : Format(Fmt::kIndn, n);
      const bool by_ind = !caps_.ind.empty() && (many.empty() || Repeat(caps_.ind, n).size() <= many.size());
      out += by_ind ? Repeat(caps_.ind, n) : many;
      if (by_ind && caps_.onlcr && caps_.ind == "\n") s.col = 1;
    } else {
      Move(s, top, s.row == top && s.col > 0 ? s.col : 1, out);
      out += shortest(caps_.ri.empty() ? "" : Repeat(caps_.ri, n), caps_.rin.empty() ? "" : Format(Fmt::kRin, n));
    }
  } else {
    const std::string del = shortest(n == 1 ? caps_.dl1 : "", caps_.dl.empty() ? "" : Format(Fmt::kDl, n));
    const std::string ins = shortest(n == 1 ? caps_.il1 : "", caps_.il.empty() ? "" : Format(Fmt::kIl, n));
    if (del.empty() || ins.empty()) return false;
    Move(s, shift > 0 ? top : bottom - n + 1, 1, out);
    out += del;
    s.col = 0;  // terminals differ on the column after these
    Move(s, shift > 0 ? bottom - n + 1 : top, 1, out);
    out += ins;
    s.col = 0;
  }
  return true;
}

void ScreenWriter::ShiftCells(State& s, int top, int bottom, int shift, std::uint16_t erased) const {
  const int n = std::abs(shift);
  if (shift > 0) {
    for (int row = top; row <= bottom - n; ++row) {
      std::copy_n(s.cells.begin() + (row + n - 1) * kCols, kCols, s.cells.begin() + (row - 1) * kCols);
      s.print[static_cast<std::size_t>(row)] = s.print[static_cast<std::size_t>(row + n)];
      s.printed[static_cast<std::size_t>(row)] = s.printed[static_cast<std::size_t>(row + n)];
    }
    for (int row = bottom - n + 1; row <= bottom; ++row) Blank(s, row, erased);
  } else {
    for (int row = bottom; row >= top + n; --row) {
      std::copy_n(s.cells.begin() + (row - n - 1) * kCols, kCols, s.cells.begin() + (row - 1) * kCols);
      s.print[static_cast<std::size_t>(row)] = s.print[static_cast<std::size_t>(row - n)];
      s.printed[static_cast<std::size_t>(row)] = s.printed[static_cast<std::size_t>(row - n)];
    }
    for (int row = top; row < top + n; ++row) Blank(s, row, erased);
  }
}

void ScreenWriter::CopyPlace(State& to, const State& from) {
  to.pen = from.pen;
  to.row = from.row;
  to.col = from.col;
  to.top = from.top;
  to.bottom = from.bottom;
  to.all_unknown = from.all_unknown;
}

std::uint64_t ScreenWriter::BlankLook(const Pen& p, std::uint16_t pen) const {
  if (p.reverse || p.underline) return std::uint64_t{1} << 32 | pen;
  return std::uint64_t{2} << 32 | static_cast<std::uint32_t>(p.bg + 1);
}

std::uint64_t ScreenWriter::PrintOf(const WantCell* row) const {
  std::uint64_t print = 14695981039346656037u;
  for (int col = 0; col < kCols; ++col) print = (print ^ LookOf(row[col].ch, row[col].pen)) * 1099511628211u;
  return print;
}

void ScreenWriter::PrintRow(State& s, int row) const {
  std::uint64_t print = 14695981039346656037u;
  auto printed = State::kKnown;
  for (int i = (row - 1) * kCols; i < row * kCols; ++i) {
    const Cell& c = s.cells[static_cast<std::size_t>(i)];
    if (c.pen == kUnknown) {
      printed = State::kPartly;
      break;
    }
    print = (print ^ LookOf(c.ch, c.pen)) * 1099511628211u;
  }
  s.print[static_cast<std::size_t>(row)] = print;
  s.printed[static_cast<std::size_t>(row)] = printed;
}

bool ScreenWriter::RowEquals(const State& s, int have_row, const WantCell* want, int want_row) const {
  const Cell* have = &s.cells[static_cast<std::size_t>((have_row - 1) * kCols)];
  const WantCell* wanted = want + (want_row - 1) * kCols;
  for (int col = 0; col < kCols; ++col) {
    // The same byte and pen is the common case; blanks may look alike too.
    if (have[col].ch == wanted[col].ch && have[col].pen == wanted[col].pen && have[col].pen != kUnknown) continue;
    if (!Same(have[col], wanted[col])) return false;
  }
  return true;
}

void ScreenWriter::MatchRows(const WantCell* want, RowMatches& eq, bool (&shifted)[2 * kRows + 1]) {
  // Rows are compared by a fingerprint of their looks first, so that the 625
  // pairs cost one pass over the frame; the shown rows keep theirs while
  // they do not change.
  std::uint64_t* want_print = want_print_;
  for (int row = 1; row <= rows_; ++row) {
    want_print[row] = PrintOf(want + (row - 1) * kCols);
    const auto printed = state_->printed[static_cast<std::size_t>(row)];
    if (printed == State::kNone || printed == State::kLeft) PrintRow(*state_, row);
  }
  for (int w = 1; w <= rows_; ++w) {
    for (int h = 1; h <= rows_; ++h) {
      eq[w][h] = state_->printed[static_cast<std::size_t>(h)] == State::kKnown &&
                 want_print[w] == state_->print[static_cast<std::size_t>(h)] && RowEquals(*state_, h, want, w);
      if (eq[w][h]) shifted[h - w + kRows] = true;
    }
  }
}

std::vector<ScreenWriter::Block> ScreenWriter::MovedBlocks(const RowMatches& eq, const bool* shifted, int rows) {
  // For every shift, the longest run of rows the frame wants that the
  // terminal shows that many rows lower or higher.
  std::vector<Block> blocks;
  for (int k = 1; k < rows; ++k) {
    for (int dir : {1, -1}) {
      const int shift = k * dir;
      if (!shifted[shift + kRows]) continue;
      int run_start = 0, gain = 0;
      Block best{0, 0, 0, 0};
      // Past the rows that have a partner shift rows away nothing matches.
      const int from = std::max(1, 1 - shift), to = std::min(rows, rows - shift) + 1;
      for (int w = from; w <= to; ++w) {
        const int h = w + shift;
        const bool match = w <= rows && h >= 1 && h <= rows && eq[w][h];
        if (match) {
          if (run_start == 0) run_start = w, gain = 0;
          if (!eq[w][w]) ++gain;
        } else if (run_start != 0) {
          if (gain > best.gain) {
            // The region spans where the rows come from and where they go.
            best =
                shift > 0 ? Block{run_start, w - 1 + shift, shift, gain} : Block{run_start + shift, w - 1, shift, gain};
          }
          run_start = 0;
        }
      }
      if (best.gain > 0) blocks.push_back(best);
    }
  }
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.gain > b.gain; });
  if (blocks.size() > 3) blocks.resize(3);
  return blocks;
}

std::size_t ScreenWriter::RepeatFloor(std::uint8_t ch) const {
  if (repeat_by_[ch] == RepeatBy::kNone) return SIZE_MAX;
  std::size_t& known = repeat_floor_[ch];
  if (known == 0) {
    known = SIZE_MAX;
    for (int n = 2; n <= kCols; ++n) known = std::min(known, RepeatCost(ch, n));
  }
  return known;
}

std::size_t ScreenWriter::RowFloor(const WantCell* want, int row) const {
  // Every glyph that differs is written in its row, as itself or within a
  // repeat; a repeat covers cells of one glyph only, so a run of one glyph
  // costs at least its differing glyphs or the cheapest repeat, whichever is
  // less. Blanks may come free (erased). The last column may be left alone
  // where writing it would scroll.
  const int base = (row - 1) * kCols;
  const bool last_may_stay = caps_.am && !caps_.xenl && (caps_.rmam.empty() || caps_.smam.empty());
  const int end = last_may_stay ? kCols - 1 : kCols;
  std::size_t cost = 0;
  for (int col = 0; col < end;) {
    const WantCell& w = want[base + col];
    if (IsBlank(w.ch)) {
      ++col;
      continue;
    }
    std::size_t differ = 0;
    const std::uint8_t glyph = glyph_id_[w.ch];
    for (; col < end && glyph_id_[want[base + col].ch] == glyph; ++col) {
      const Cell& have = state_->cells[static_cast<std::size_t>(base + col)];
      const WantCell& next = want[base + col];
      // A non-blank cell is the same only with the same byte and pen.
      if (have.ch != next.ch || have.pen != next.pen || have.pen == kUnknown) ++differ;
    }
    cost += std::min(glyphs_[w.ch].size() * differ, RepeatFloor(w.ch));
  }
  return cost;
}

void ScreenWriter::Update(const WantCell* want, std::string& out) {
  if (state_->all_unknown) {
    ClearAll(*state_, want, out);
    state_->all_unknown = false;
  }
  // Blocks of rows that moved, found by comparing every wanted row with
  // every shown one.
  RowMatches eq;
  bool shifted[2 * kRows + 1] = {};
  MatchRows(want, eq, shifted);
  const std::vector<Block> blocks = MovedBlocks(eq, shifted, rows_);
  bool same_row[kRows + 1] = {};
  for (int w = 1; w <= rows_; ++w) same_row[w] = eq[w][w];

  // The ways are taken in turn: the plain difference first, then the
  // scrolls, then clearing; a later way replaces the best so far only when
  // it is shorter, and is worked out in full only when its best case beats
  // it (at best a scroll saves what the rows it brings cost without it).
  // The plain difference itself is worked out only once a choice depends
  // on it: until then it is known to cost at least its rows' floors.
  State* plain_state = nullptr;
  State* best_state = nullptr;
  State* tried = nullptr;  // the way being worked out
  // A state of the pool that no way holds.
  const auto spare = [&]() -> State& {
    State* free = &states_[0];
    while (free == state_ || free == plain_state || free == best_state || free == tried) ++free;
    return *free;
  };
  std::string plain;
  std::size_t row_bytes[kRows + 1] = {};
  bool plain_known = false;
  const auto know_plain = [&] {
    if (plain_known) return;
    plain_state = &spare();
    *plain_state = *state_;
    WriteDiff(*plain_state, want, plain, row_bytes, same_row);
    plain_known = true;
  };
  std::size_t floor[kRows + 1];
  bool floor_known[kRows + 1] = {};
  // Whether the plain difference's rows for which in(row) holds cost more
  // than limit together, as far as their floors show.
  const auto floors_exceed = [&](const auto& in, std::size_t limit) {
    std::size_t sum = 0;
    for (int w = 1; w <= rows_; ++w) {
      if (!in(w)) continue;
      if (!floor_known[w]) {
        floor[w] = same_row[w] ? 0 : RowFloor(want, w);
        floor_known[w] = true;
      }
      sum += floor[w];
      if (sum > limit) return true;
    }
    return false;
  };
  bool best_is_plain = true;
  std::string best;
  const auto keep_if_shorter = [&](State& s, std::string& bytes) {
    if (best_is_plain && !plain_known && !floors_exceed([](int) { return true; }, bytes.size())) know_plain();
    if ((best_is_plain && !plain_known) || bytes.size() < (best_is_plain ? plain.size() : best.size())) {
      best = std::move(bytes);
      best_state = &s;
      best_is_plain = false;
    }
  };
  for (const Block& b : blocks) {
    const int first = b.shift > 0 ? b.top : b.top - b.shift;
    const int last = b.shift > 0 ? b.bottom - b.shift : b.bottom;
    const auto brought = [&](int w) { return w >= first && w <= last && !same_row[w]; };
    // Passed over when the scroll (scroll bytes) and the rows it does not
    // bring, as the plain difference writes them, cost the best so far at
    // least: 1 passed over, 0 not, -1 not known without the plain
    // difference.
    const auto passed_over = [&](std::size_t scroll) {
      if (plain_known) {
        std::size_t saved = 0;
        for (int w = first; w <= last; ++w)
          if (brought(w)) saved += row_bytes[w];
        return scroll + plain.size() - std::min(saved, plain.size()) >= (best_is_plain ? plain.size() : best.size())
                   ? 1
                   : 0;
      }
      if (best_is_plain) return floors_exceed(brought, scroll) ? 0 : -1;
      if (scroll >= best.size() || floors_exceed([&](int w) { return !brought(w); }, best.size() - scroll - 1))
        return 1;
      return -1;
    };
    // After the scroll the block's rows show what the terminal showed shift
    // rows away, the rows around it what they showed.
    bool same_after[kRows + 1] = {};
    for (int w = 1; w <= rows_; ++w) {
      const int from = w + b.shift;
      if (w < b.top || w > b.bottom) {
        same_after[w] = same_row[w];
      } else if (from >= b.top && from <= b.bottom) {
        same_after[w] = eq[w][from];
      }
    }
    for (ScrollBy how : {ScrollBy::kRegion, ScrollBy::kInsertDelete}) {
      if (!CanScroll(*state_, b.top, b.bottom, b.shift, how)) continue;
      // The scroll's bytes need the cursor, pen and region only; the cells
      // are copied for a way that is worked out.
      tried = nullptr;
      State& s = spare();
      tried = &s;
      CopyPlace(s, *state_);
      std::string bytes;
      SetScrollPen(s, want, b.top, b.bottom, b.shift, bytes);
      const std::uint16_t erased = ErasedPen(s.pen);
      if (!SendScroll(s, b.top, b.bottom, b.shift, how, bytes)) continue;
      const std::size_t scroll = bytes.size();
      const int passed = passed_over(scroll);
      if (passed == 1) continue;
      s.cells = state_->cells;
      s.print = state_->print;
      s.printed = state_->printed;
      ShiftCells(s, b.top, b.bottom, b.shift, erased);
      // Worked out no further than the best so far: a way that costs as
      // much is not taken.
      WriteDiff(s, want, bytes, nullptr, same_after,
                best_is_plain ? (plain_known ? plain.size() : SIZE_MAX) : best.size());
      if (passed == -1) {
        if (!best_is_plain && bytes.size() >= best.size()) continue;  // not taken, passed over or not
        know_plain();
        if (passed_over(scroll) == 1) continue;
      }
      keep_if_shorter(s, bytes);
    }
  }
  // A frame with little in common with the screen can cost less cleared and
  // drawn anew than as the difference (the blanks then come free, every
  // other cell is written).
  if (best_is_plain) know_plain();
  const std::size_t so_far = best_is_plain ? plain.size() : best.size();
  if (so_far > static_cast<std::size_t>(rows_ * kCols / 4) && GlyphsCost(want, so_far) < so_far) {
    tried = nullptr;
    State& s = spare();
    tried = &s;
    s = *state_;
    std::string bytes;
    ClearAll(s, want, bytes);
    WriteDiff(s, want, bytes, nullptr, nullptr, so_far);
    keep_if_shorter(s, bytes);
  }
  out += best_is_plain ? plain : best;
  state_ = best_is_plain ? plain_state : best_state;
  // Every row the way wrote now looks as the frame's, but where a cell had
  // to be left: it has the frame row's fingerprint.
  for (int row = 1; row <= rows_; ++row) {
    auto& printed = state_->printed[static_cast<std::size_t>(row)];
    if (printed == State::kNone) {
      state_->print[static_cast<std::size_t>(row)] = want_print_[row];
      printed = State::kKnown;
    } else if (printed == State::kLeft) {
      printed = State::kNone;
    }
  }
}

void ScreenWriter::PlaceCursor(int row, int col, std::string& out) { Move(*state_, row, col, out); }

void ScreenWriter::Reset(std::string& out) {
  if (state_->pen != 0) {
    state_->pen = kUnknown;
    SetPen(*state_, 0, out);
  }
  if ((state_->top != 1 || state_->bottom != lines_) && !caps_.csr.empty()) {
    out += Format(Fmt::kCsr, 0, lines_ - 1);
    state_->top = 1;
    state_->bottom = lines_;
    state_->row = state_->col = 0;
  }
  Move(*state_, 1, 1, out);
}

}  // namespace kdv
