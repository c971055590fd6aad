#pragma once
// The bytes that bring a terminal from what it shows to the next frame: a
// copy of the terminal's cells, its pen (colours and attributes), cursor and
// scroll region is kept, rows that moved are scrolled with the terminal's own
// operations, and only cells that still differ are written, with as few pen
// changes and cursor moves as the terminal's capabilities allow. No I/O: the
// caller sends the bytes.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kdv {

// The terminal's control strings (terminfo names), empty when it lacks one.
// Strings with parameters are terminfo formats, expanded with tiparm.
struct TermCaps {
  std::string cup, cr, cud1, cud, cuu1, cuu, cuf1, cuf, cub1, cub, hpa, vpa;
  std::string csr, ind, indn, ri, rin, il1, il, dl1, dl, clear, el, ech, ed;
  std::string sgr0, op, bold, smul, rev, blink, setaf, setab, rmam, smam;
  std::string smacs, rmacs;          // into the alternate (line-drawing) character set and out
  std::string rep;                   // a character (%p1) repeated %p2 times
  bool rep_whole_characters = true;  // the repeat takes a character of several bytes too
  bool am = false;                   // writing the last column wraps
  bool xenl = false;                 // ... only when the next character comes
  bool bce = false;                  // erased cells take the current background colour
  bool onlcr = false;                // the tty turns a line feed into carriage return and line feed

  // The current terminal's (setupterm must have run).
  static TermCaps FromTerminfo();
};

// How a cell is drawn: terminal colour numbers (-1 the default) and attributes.
struct Pen {
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool reverse = false;
  bool blink = false;
  bool operator==(const Pen&) const = default;
};

// A cell of the frame to show: a code page 437 byte and its pen, as the
// number ScreenWriter::PenId gave it.
struct WantCell {
  std::uint8_t ch = ' ';
  std::uint16_t pen = 0;
};

class ScreenWriter {
 public:
  static constexpr int kRows = 25;  // the most rows a frame has
  static constexpr int kCols = 80;

  // glyphs: the bytes that draw each code page 437 byte in one column;
  // " " marks the blanks. height, width: the terminal's size (at least the
  // frame's rows x 80).
  ScreenWriter(TermCaps caps, std::array<std::string, 256> glyphs, int height, int width);
  // Not copied: the cache of formatted control strings points into itself.
  ScreenWriter(const ScreenWriter&) = delete;
  ScreenWriter& operator=(const ScreenWriter&) = delete;

  // The number that stands for pen in WantCell (the default pen is 0).
  std::uint16_t PenId(const Pen& pen);

  // The terminal's contents, pen, cursor and scroll region are unknown (it was
  // resized, or used by others): the next Update clears and draws everything.
  void Forget(int height, int width);
  // Where the frame's top-left cell stands: rows and columns above and left
  // of it (0, 0: the corner). The cells around the frame are drawn as blanks
  // with border_pen. Rows are not scrolled while the frame is offset (the
  // border would move with them). A change forgets the terminal.
  void SetOrigin(int top, int left, std::uint16_t border_pen);
  // How many rows a frame has (kRows unless a shorter view of it is shown).
  // A change forgets the terminal.
  void SetFrameRows(int rows);
  int FrameRows() const { return rows_; }
  // Appends the bytes that make the terminal show want (FrameRows() x kCols
  // cells, row by row) at the origin.
  void Update(const WantCell* want, std::string& out);
  // Whether the tty turns a line feed into carriage return and line feed now.
  void SetLineFeedReturns(bool on) { caps_.onlcr = on; }
  // Appends the bytes that clear the terminal with the current pen; its
  // contents are then unknown to the writer until Forget.
  void Clear(std::string& out) { out += caps_.clear; }
  // Appends the bytes that put the cursor at (row, col), 1-based, of the frame.
  void PlaceCursor(int row, int col, std::string& out);
  // Appends the bytes that leave the terminal as a full-screen library
  // expects it: normal pen, the whole screen scrolling, the cursor top left.
  void Reset(std::string& out);

 private:
  static constexpr std::uint16_t kUnknown = 0xFFFF;
  struct Cell {
    std::uint16_t pen = kUnknown;  // kUnknown: the cell's look is not known
    std::uint8_t ch = ' ';
  };
  struct State {
    std::array<Cell, kRows * kCols> cells{};
    // Each row's fingerprint of looks (see MatchRows), kept while its cells
    // stay as they were: kNone not worked out since they changed, kKnown in
    // print, kPartly for a row with cells of unknown look, kLeft for a row
    // where a cell was left unlike the frame's.
    enum Printed : std::uint8_t { kNone, kKnown, kPartly, kLeft };
    std::array<std::uint64_t, kRows + 1> print{};
    std::array<Printed, kRows + 1> printed{};
    std::uint16_t pen = kUnknown;
    int row = 0;  // cursor, 1-based; 0 when unknown
    int col = 0;
    int top = 0;  // scroll region; 0 when unknown
    int bottom = 0;
    bool all_unknown = true;
  };
  enum class ScrollBy { kRegion, kInsertDelete };

  // A cursor move: up to three control strings, each sent a number of times.
  struct MoveWay {
    const std::string* part[3] = {};
    int times[3] = {};
    int parts = 0;
    std::size_t cost = 0;
    bool found = false;
    void Add(const std::string& s, int n) {
      part[parts] = &s;
      times[parts++] = n;
      cost += s.size() * static_cast<std::size_t>(n);
    }
  };
  // The parameterised capabilities, each formatted once per argument.
  enum class Fmt {
    kCup,
    kCud,
    kCuu,
    kCuf,
    kCub,
    kHpa,
    kVpa,
    kCsr,
    kIndn,
    kRin,
    kIl,
    kDl,
    kSetaf,
    kSetab,
    kEch,
    kRep,
    kCount
  };

  const std::string& Format(Fmt which, int a, int b = 0) const;
  bool IsBlank(std::uint8_t ch) const { return blank_[ch]; }
  // The terminal's cell looks like the wanted one.
  bool Same(const Cell& have, const WantCell& want) const;
  // Writing the wanted character with pen makes the wanted look.
  bool SameUnderPen(const WantCell& want, std::uint16_t pen) const;
  bool BlankLooksSame(std::uint16_t a, std::uint16_t b) const;
  std::uint16_t ErasedPen(std::uint16_t pen);  // what erasing leaves with pen set
  // The cheapest way from (from_row, from_col) (0 when unknown) to (row, col)
  // within s's scroll region.
  MoveWay BestMove(const State& s, int from_row, int from_col, int row, int col) const;
  // The ways from from_row to row, each with the column it leaves; returns
  // how many there are.
  struct VerticalWay {
    MoveWay way;
    int col;
  };
  int VerticalWays(const State& s, int from_row, int from_col, int row, VerticalWay (&ways)[4]) const;
  std::size_t MoveCost(const State& s, int from_row, int from_col, int row, int col) const;
  // No move right on a row is shorter than this (gaps of cells that cost no
  // more are rewritten instead).
  std::size_t ForwardFloor() const;
  static constexpr std::size_t kMaxGapBytes = 64;  // gaps dearer are moved over
  void Move(State& s, int row, int col, std::string& out) const;
  void Follow(State& s, const MoveWay& way, int row, int col, std::string& out) const;  // way from BestMove
  void PenChange(std::uint16_t from, std::uint16_t to, std::string& out) const;
  std::size_t PenCost(std::uint16_t from, std::uint16_t to) const;
  void SetPen(State& s, std::uint16_t pen, std::string& out) const;
  void Put(State& s, int row, int col, const WantCell& cell, std::string& out) const;
  // How a run of one glyph can be repeated by the terminal.
  enum class RepeatBy : std::uint8_t { kNone, kParam, kCsi, kAlternate };
  // The bytes that repeat ch n times (the glyph once, then the repeat), or
  // empty when the glyph cannot be repeated so.
  std::size_t RepeatCost(std::uint8_t ch, int n) const;
  void PutRepeat(std::uint8_t ch, int n, std::string& out) const;
  // Writes the cell at (row, col) under the current pen, or, where it starts
  // a run of the same glyph that the terminal's repeat makes shorter, the
  // run; returns the last column written.
  int PutRun(State& s, const WantCell* want, int row, int col, std::string& out) const;
  // What drawing want on a cleared screen costs at least: its glyphs, runs
  // repeated where that is shorter, and the blanks between them on a row.
  // At limit it stops counting.
  std::size_t GlyphsCost(const WantCell* want, std::size_t limit) const;
  unsigned char AlternateLetter(std::uint8_t ch) const {
    return static_cast<unsigned char>(glyphs_[ch][caps_.smacs.size()]);
  }
  bool SameGlyph(std::uint8_t a, std::uint8_t b) const { return glyph_id_[a] == glyph_id_[b]; }
  // The length of rep formatted for a count (its character is one byte).
  std::size_t RepSize(std::uint8_t letter, int n) const;
  void ClearAll(State& s, const WantCell* want, std::string& out);
  // The run of blanks that starts at the differing blank (row, col): erased
  // when that is cheaper than writing it. last: the run's last column that
  // differs (past the frame's end for an erase to the end of the screen).
  struct RunDone {
    int last = 0;
    bool erased = false;
  };
  RunDone EraseRun(State& s, const WantCell* want, int row, int col, std::string& out);
  // Whether erasing to the end of the screen from the row after this one
  // leaves every wanted cell there right, and some of them differ now.
  bool EraseBelowFits(const State& s, const WantCell* want, int row, std::uint16_t look, bool coloured) const;
  // The erase to take for the run from col to last_diff, null when writing
  // it (at write_cost) is as cheap; pen: the pen it erases with.
  const std::string* CheapestErase(const State& s, const WantCell* want, int row, int col, int last_diff, bool can_el,
                                   std::uint16_t pen, std::size_t write_cost) const;
  // row_bytes, when given, gets what each row cost (indexed 1 to kRows);
  // same, when given, marks rows (indexed so) that the terminal shows as
  // wanted. Once out holds limit bytes, the rows after are left (the way is
  // then of no use).
  void WriteDiff(State& s, const WantCell* want, std::string& out, std::size_t* row_bytes = nullptr,
                 const bool* same = nullptr, std::size_t limit = SIZE_MAX);
  // The fewest bytes any repeat of ch takes (SIZE_MAX when it cannot be
  // repeated), and the fewest WriteDiff can send for a row of want
  // starting from state_.
  std::size_t RepeatFloor(std::uint8_t ch) const;
  std::size_t RowFloor(const WantCell* want, int row) const;
  // Copies all of a state but its cells and their fingerprints.
  static void CopyPlace(State& to, const State& from);
  // The steps of a scroll: whether the terminal can scroll the block so,
  // the pen the rows that come in blank take, the bytes that scroll, and
  // the same move in the cells the terminal shows.
  bool CanScroll(const State& s, int top, int bottom, int shift, ScrollBy how) const;
  void SetScrollPen(State& s, const WantCell* want, int top, int bottom, int shift, std::string& out);
  bool SendScroll(State& s, int top, int bottom, int shift, ScrollBy how, std::string& out) const;
  void ShiftCells(State& s, int top, int bottom, int shift, std::uint16_t erased) const;
  void Blank(State& s, int row, std::uint16_t pen) const;
  // What a cell shows as one number: equal exactly when the looks are alike
  // (blanks by their background unless reverse or underline show the pen).
  std::uint64_t LookOf(std::uint8_t ch, std::uint16_t pen) const {
    return IsBlank(ch) ? blank_look_[pen] : std::uint64_t{ch} << 16 | pen;
  }
  std::uint64_t BlankLook(const Pen& p, std::uint16_t pen) const;
  // The fingerprint of 80 cells' looks.
  std::uint64_t PrintOf(const WantCell* row) const;
  void PrintRow(State& s, int row) const;
  static void Touch(State& s, int row) {
    auto& printed = s.printed[static_cast<std::size_t>(row)];
    if (printed != State::kLeft) printed = State::kNone;
  }
  bool RowEquals(const State& s, int have_row, const WantCell* want, int want_row) const;
  // Which wanted rows the terminal shows where: [want row][shown row].
  using RowMatches = bool[kRows + 1][kRows + 1];
  void MatchRows(const WantCell* want, RowMatches& eq, bool (&shifted)[2 * kRows + 1]);
  // Rows the terminal shows shifted; gain: the rows a scroll brings into place.
  struct Block {
    int top, bottom, shift, gain;
  };
  // The blocks most worth a scroll, the most gainful first (three at most).
  // shifted[k + kRows]: some row matches one k rows away.
  static std::vector<Block> MovedBlocks(const RowMatches& eq, const bool* shifted, int rows);

  void DrawBorder(State& s, std::string& out);

  TermCaps caps_;
  int top_ = 0;  // origin offset
  int left_ = 0;
  std::uint16_t border_pen_ = 0;
  std::array<std::string, 256> glyphs_;
  std::array<bool, 256> blank_{};
  std::array<RepeatBy, 256> repeat_by_{};
  std::array<std::uint8_t, 256> glyph_id_{};                // the first byte with the same glyph
  bool rep_csi_b_ = false;                                  // rep is the character, then CSI count-1 b
  mutable std::array<std::uint8_t, kCols + 1> rep_size_{};  // RepSize by count (0: not known yet)
  mutable std::array<std::size_t, 256> repeat_floor_{};     // RepeatFloor by byte (0: not known yet)
  std::vector<Pen> pens_;                                   // by PenId
  std::vector<std::uint64_t> blank_look_;                   // LookOf a blank, by PenId
  std::vector<std::uint16_t> erased_pen_;                   // ErasedPen by PenId (kUnknown: not known yet)
  mutable std::unordered_map<std::uint64_t, std::string> formatted_[static_cast<int>(Fmt::kCount)];
  mutable std::vector<const std::string*> format_slots_[static_cast<int>(Fmt::kCount)];  // into formatted_
  mutable std::size_t forward_floor_ = 0;
  int lines_;
  int cols_;
  int rows_ = kRows;  // the frame's rows
  // The states of the ways weighed for a frame (shown, plain, best, tried),
  // handed on by pointer instead of copied; state_ is the one the terminal
  // shows.
  std::array<State, 4> states_;
  std::uint64_t want_print_[kRows + 1] = {};  // the fingerprints of the frame's rows, by MatchRows
  State* state_ = &states_[0];
};

}  // namespace kdv
