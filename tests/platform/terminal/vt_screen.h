/*
 * Feed hands bytes one at a time to a state machine whose state outlives the call, so a sequence
 * or a UTF-8 character may be split between two feeds. Text is stamped into the cell grid with the
 * current pen. Control sequences first collect their numbers and act on the final byte, moving the
 * cursor, changing the pen or shifting cells. Rows and columns count from 0 inside and from 1 in
 * the public accessors.
 */
#pragma once
// A small model of an xterm-like terminal (auto margins with the delayed
// wrap, background colour erase, scroll regions, the repeat of the preceding
// character), enough to replay what the terminal backend sends and look at
// the screen that results.
#include <string>
#include <string_view>
#include <vector>

namespace kdv {

class VtScreen {
 public:
  struct Cell {
    std::string glyph = " ";  // UTF-8
    // -1 is the terminal's default colour. The short codes give 0-15, the 38;5;n and 48;5;n forms
    // store n as it is.
    int fg = -1, bg = -1;
    bool bold = false, underline = false, reverse = false, blink = false;
  };

  // bce: erased cells take the pen's background (else the default colours).
  VtScreen(int rows, int cols, bool bce = true)
      : rows_(rows), cols_(cols), cells_(static_cast<std::size_t>(rows * cols)), bce_(bce) {
    bottom_ = rows - 1;
  }

  // There is no range check: row and col must lie on the screen. With 80 columns, At(2, 3) reads
  // index 1 * 80 + 2 = 82.
  const Cell& At(int row, int col) const { return cells_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)]; }
  int scrolled_off() const { return scrolled_off_; }
  int cursor_row() const { return row_ + 1; }  // 1-based
  int cursor_col() const { return col_ + 1; }  // lines that left the top of the whole screen

  void Feed(std::string_view bytes) {
    for (char ch : bytes) Byte(static_cast<unsigned char>(ch));
  }

 private:
  Cell& CellAt(int r, int c) { return cells_[static_cast<std::size_t>(r * cols_ + c)]; }
  // Only the background is taken over. Glyph, foreground and attributes go back to their defaults,
  // whatever the pen holds.
  Cell Erased() const {
    Cell e;
    if (bce_) e.bg = pen_.bg;
    return e;
  }
  // Both margins are inclusive. Rows are copied from the top down so that each is read before it
  // is overwritten; ScrollDown goes the other way for the same reason.
  void ScrollUp(int top, int bottom, int n) {
    for (int i = 0; i < n; ++i) {
      // Lines pushed out of a smaller region are not counted.
      if (top == 0 && bottom == rows_ - 1) ++scrolled_off_;
      for (int r = top; r < bottom; ++r)
        for (int c = 0; c < cols_; ++c) CellAt(r, c) = CellAt(r + 1, c);
      for (int c = 0; c < cols_; ++c) CellAt(bottom, c) = Erased();
    }
  }
  void ScrollDown(int top, int bottom, int n) {
    for (int i = 0; i < n; ++i) {
      for (int r = bottom; r > top; --r)
        for (int c = 0; c < cols_; ++c) CellAt(r, c) = CellAt(r - 1, c);
      for (int c = 0; c < cols_; ++c) CellAt(top, c) = Erased();
    }
  }
  // The column is kept. Only the region's last row scrolls; below the region the cursor moves down
  // and then stays on the last screen row.
  void LineFeed() {
    wrap_ = false;
    if (row_ == bottom_) {
      ScrollUp(top_, bottom_, 1);
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
  }
  void Print(const std::string& glyph) {
    // Filling the last column only sets wrap_. With 80 columns the 80th character leaves the
    // cursor on column 80, and the 81st first moves to the next line. Wrapping at once would
    // scroll the screen when its bottom right cell is written.
    if (wrap_ && autowrap_) {
      col_ = 0;
      LineFeed();
    }
    Cell& c = CellAt(row_, col_);
    // The pen's glyph is a blank, so the real one must be set after this assignment.
    c = pen_;
    c.glyph = glyph;
    last_ = glyph;
    if (col_ == cols_ - 1) {
      wrap_ = autowrap_;
    } else {
      ++col_;
    }
  }
  // An omitted number is stored as 0 and gives the fallback, as a written 0 does: "\x1b[;5H"
  // yields {0, 5} and goes to row 1, column 5.
  int Param(std::size_t i, int fallback) const { return i < params_.size() && params_[i] > 0 ? params_[i] : fallback; }
  // A cursor movement also cancels a pending wrap.
  void Clamp() {
    row_ = row_ < 0 ? 0 : row_ >= rows_ ? rows_ - 1 : row_;
    col_ = col_ < 0 ? 0 : col_ >= cols_ ? cols_ - 1 : col_;
    wrap_ = false;
  }
  void Sgr() {
    if (params_.empty()) params_.push_back(0);
    for (std::size_t i = 0; i < params_.size(); ++i) {
      const int p = params_[i];
      if (p == 0) {
        pen_ = Cell{};
      } else if (p == 1) {
        pen_.bold = true;
      } else if (p == 4) {
        pen_.underline = true;
      } else if (p == 5) {
        pen_.blink = true;
      } else if (p == 7) {
        pen_.reverse = true;
      } else if (p >= 30 && p <= 37) {
        pen_.fg = p - 30;
      } else if (p == 39) {
        pen_.fg = -1;
      } else if (p >= 40 && p <= 47) {
        pen_.bg = p - 40;
      } else if (p == 49) {
        pen_.bg = -1;
      } else if (p >= 90 && p <= 97) {
        // 93 becomes 93 - 90 + 8 = 11, the bright range following the eight normal colours.
        pen_.fg = p - 90 + 8;
      } else if (p >= 100 && p <= 107) {
        pen_.bg = p - 100 + 8;
      } else if ((p == 38 || p == 48) && i + 2 < params_.size() && params_[i + 1] == 5) {
        (p == 38 ? pen_.fg : pen_.bg) = params_[i + 2];
        // Skips the 5 and the colour number. Otherwise 38;5;4 would also switch on blinking and
        // underlining.
        i += 2;
      }
    }
  }
  void Csi(char final) {
    const int n = Param(0, 1);
    if (private_) {
      if ((final == 'h' || final == 'l') && !params_.empty() && params_[0] == 7) autowrap_ = final == 'h';
      return;
    }
    switch (final) {
      case 'H':
      case 'f':
        row_ = Param(0, 1) - 1;
        col_ = Param(1, 1) - 1;
        Clamp();
        break;
      case 'd':
        row_ = n - 1;
        Clamp();
        break;
      case 'G':
        col_ = n - 1;
        Clamp();
        break;
      case 'A':
        // A move that starts at or below the top margin stops there: with top_ 4, five rows up
        // from row 6 ends on 4, not 1. From above the region it can reach the first row. Moving
        // down mirrors this.
        row_ = row_ >= top_ && row_ - n < top_ ? top_ : row_ - n;
        Clamp();
        break;
      case 'B':
        row_ = row_ <= bottom_ && row_ + n > bottom_ ? bottom_ : row_ + n;
        Clamp();
        break;
      case 'C':
        col_ += n;
        Clamp();
        break;
      case 'D':
        col_ -= n;
        Clamp();
        break;
      case 'r':
        top_ = Param(0, 1) - 1;
        bottom_ = Param(1, rows_) - 1;
        row_ = col_ = 0;
        wrap_ = false;
        break;
      case 'S': ScrollUp(top_, bottom_, n); break;
      case 'T': ScrollDown(top_, bottom_, n); break;
      case 'L':
        // Lines are inserted by scrolling only the part from the cursor to the bottom margin.
        // Outside the region no cells move.
        if (row_ >= top_ && row_ <= bottom_) ScrollDown(row_, bottom_, n);
        col_ = 0;
        wrap_ = false;
        break;
      case 'M':
        if (row_ >= top_ && row_ <= bottom_) ScrollUp(row_, bottom_, n);
        col_ = 0;
        wrap_ = false;
        break;
      case 'J': {
        const int mode = params_.empty() ? 0 : params_[0];
        for (int r = 0; r < rows_; ++r)
          for (int c = 0; c < cols_; ++c)
            if (mode == 2 || r > row_ || (r == row_ && c >= col_)) CellAt(r, c) = Erased();
        break;
      }
      case 'K':
        for (int c = col_; c < cols_; ++c) CellAt(row_, c) = Erased();
        break;
      case 'X':
        for (int c = col_; c < cols_ && c < col_ + n; ++c) CellAt(row_, c) = Erased();
        break;
      case '@':
        for (int i = 0; i < n; ++i) {
          // Runs from the right so that each cell is read before it is overwritten.
          for (int c = cols_ - 1; c > col_; --c) CellAt(row_, c) = CellAt(row_, c - 1);
          CellAt(row_, col_) = Erased();
        }
        break;
      case 'P':
        for (int i = 0; i < n; ++i) {
          for (int c = col_; c < cols_ - 1; ++c) CellAt(row_, c) = CellAt(row_, c + 1);
          CellAt(row_, cols_ - 1) = Erased();
        }
        break;
      case 'm': Sgr(); break;
      case 'b':
        // The graphic character just before the sequence, printed n more
        // times (wrapping as printing does); after anything else, nothing.
        for (int i = 0; i < n && !repeated_.empty(); ++i) Print(repeated_);
        break;
      default: break;
    }
  }
  void Byte(unsigned char b) {
    switch (mode_) {
      case Mode::kEsc:
        mode_ = Mode::kText;
        if (b == '[') {
          mode_ = Mode::kCsi;
          params_.clear();
          have_digit_ = false;
          private_ = false;
        } else if (b == '(' || b == ')') {
          mode_ = Mode::kCharset;
        } else if (b == ']') {
          mode_ = Mode::kOsc;
        } else if (b == '7') {
          saved_row_ = row_, saved_col_ = col_;
        } else if (b == '8') {
          row_ = saved_row_, col_ = saved_col_, wrap_ = false;
        } else if (b == 'M') {
          wrap_ = false;
          if (row_ == top_) {
            ScrollDown(top_, bottom_, 1);
          } else if (row_ > 0) {
            --row_;
          }
        } else if (b == 'E') {
          col_ = 0;
          LineFeed();
        }
        return;
      case Mode::kCharset: mode_ = Mode::kText; return;
      case Mode::kOsc:  // an operating system command, up to BEL or ESC \ (no effect here)
        if (b == 0x07) mode_ = Mode::kText;
        if (b == 0x1B) mode_ = Mode::kEsc;
        return;
      case Mode::kCsi:
        if (b >= '0' && b <= '9') {
          if (!have_digit_) params_.push_back(0);
          have_digit_ = true;
          params_.back() = params_.back() * 10 + (b - '0');
        } else if (b == ';') {
          // Two separators in a row stand for an omitted number: "1;;3" gives {1, 0, 3}.
          if (!have_digit_) params_.push_back(0);
          have_digit_ = false;
        } else if (b == '?' || b == '>' || b == '!') {
          private_ = true;
        } else if (b >= 0x40) {
          mode_ = Mode::kText;
          Csi(static_cast<char>(b));
        }
        return;
      case Mode::kText: break;
    }
    if (pending_ > 0) {
      utf8_ += static_cast<char>(b);
      if (--pending_ == 0) Print(utf8_);
      return;
    }
    if (b < 0x20 || b == 0x7F) {
      // ESC hands the last glyph to the sequence it opens, and any other control drops it. After
      // "x", "\x1b[5b" prints five more; with a carriage return or another sequence in between, it
      // prints none.
      repeated_ = b == 0x1B ? last_ : std::string();
      last_.clear();
    }
    if (b == 0x1B) {
      mode_ = Mode::kEsc;
    } else if (b == '\r') {
      col_ = 0;
      wrap_ = false;
    } else if (b == '\n') {
      LineFeed();
    } else if (b == '\b') {
      if (col_ > 0) --col_;
      wrap_ = false;
    } else if (b >= 0xC0) {
      utf8_ = std::string(1, static_cast<char>(b));
      // The lead byte tells how many continuation bytes follow: 0xE2 expects two, and the glyph is
      // printed when the second arrives.
      pending_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    } else if (b >= 0x20 && b < 0x7F) {
      Print(std::string(1, static_cast<char>(b)));
    }
  }

  enum class Mode { kText, kEsc, kCsi, kCharset, kOsc };
  int rows_, cols_;
  std::vector<Cell> cells_;
  bool bce_;
  Cell pen_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;
  bool autowrap_ = true;
  int top_ = 0, bottom_;
  int saved_row_ = 0, saved_col_ = 0;
  int scrolled_off_ = 0;
  Mode mode_ = Mode::kText;
  std::vector<int> params_;
  bool have_digit_ = false;
  bool private_ = false;
  std::string utf8_;
  int pending_ = 0;
  std::string last_;      // the graphic character printed last, until a control
  std::string repeated_;  // what a repeat in the current sequence prints
};

}  // namespace kdv
