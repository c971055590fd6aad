#include "platform/terminal/terminal_display.h"

#include <curses.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/cp437.h"

namespace kdv {
namespace {

wchar_t GlyphFor(std::uint8_t ch, bool utf8) {
  if (utf8) {
    const auto wc = static_cast<wchar_t>(kCp437ToUnicode[ch]);
    // A glyph the terminal would not draw in exactly one column is replaced.
    if (wcwidth(wc) == 1) return wc;
  }
  return static_cast<wchar_t>(static_cast<unsigned char>(AsciiGlyph(ch)));
}

int TextColumns(const std::string& utf8) {
  int n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

TerminalDisplay::TerminalDisplay(ColourDepth depth, bool utf8) : depth_(depth), utf8_(utf8) {
  idlok(stdscr, TRUE);  // lets ncurses scroll rows that moved instead of resending them
  idcok(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  too_small_ = LINES < kScreenRows || COLS < kScreenColumns;
  if (too_small_) DrawNotice();
}

int TerminalDisplay::PairFor(int fg, int bg) {
  const auto found = pairs_.find({fg, bg});
  if (found != pairs_.end()) return found->second;
  int pair = 0;  // out of pairs: the terminal's default colours
  if (next_pair_ < COLOR_PAIRS && init_extended_pair(next_pair_, fg, bg) == OK) pair = next_pair_++;
  pairs_[{fg, bg}] = pair;
  return pair;
}

void TerminalDisplay::Present(const Frame& frame) {
  frame_cells_ = *frame.cells;
  frame_ = frame;
  frame_.cells = &frame_cells_;
  have_frame_ = true;
  if (too_small_) return;  // the notice stays until the terminal is large enough
  Draw(!shown_valid_);
}

void TerminalDisplay::Draw(bool everything) {
  bool changed = everything;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      const std::uint8_t ch = frame_cells_.Char(col, row);
      const std::uint8_t attr = frame_cells_.Attr(col, row);
      if (!everything && shown_.Char(col, row) == ch && shown_.Attr(col, row) == attr) continue;
      changed = true;
      const CellStyle style = frame_.monochrome ? MonoStyle(attr) : ColourStyle(attr, depth_);
      attr_t a = A_NORMAL;
      if (style.bold) a |= A_BOLD;
      if (style.underline) a |= A_UNDERLINE;
      if (style.reverse) a |= A_REVERSE;
      if (style.blink) a |= A_BLINK;
      int pair = style.fg >= 0 ? PairFor(style.fg, style.bg) : 0;
      const wchar_t text[2] = {style.invisible ? L' ' : GlyphFor(ch, utf8_), L'\0'};
      cchar_t cell;
      setcchar(&cell, text, a, 0, &pair);
      // Placing the cell without moving the cursor: no wrap, no scroll, even
      // in the bottom-right corner.
      mvwadd_wchnstr(stdscr, row - 1, col - 1, &cell, 1);
    }
  }
  shown_ = frame_cells_;
  shown_valid_ = true;
  // A program that polls the keyboard presents the same frame again and again.
  if (!ShowCursor() && !changed) return;
  wnoutrefresh(stdscr);
  doupdate();
}

bool TerminalDisplay::ShowCursor() {
  int mode = 0;
  if (frame_.cursor_visible) mode = frame_.cursor_end - frame_.cursor_start >= 3 ? 2 : 1;
  bool changed = false;
  if (mode != cursor_mode_) {
    if (curs_set(mode) == ERR && mode == 2) curs_set(1);
    cursor_mode_ = mode;
    changed = true;
  }
  const int row = frame_.cursor_row < 1 ? 1 : frame_.cursor_row > kScreenRows ? kScreenRows : frame_.cursor_row;
  const int col = frame_.cursor_col < 1 ? 1 : frame_.cursor_col > kScreenColumns ? kScreenColumns : frame_.cursor_col;
  int y = 0, x = 0;
  getyx(stdscr, y, x);
  if (y != row - 1 || x != col - 1) changed = true;
  wmove(stdscr, row - 1, col - 1);
  return changed;
}

void TerminalDisplay::DrawNotice() {
  werase(stdscr);
  wattr_set(stdscr, A_NORMAL, 0, nullptr);
  const std::string lines[] = {
      "Bitte das Terminal auf mindestens",
      utf8_ ? "80 x 25 Zeichen vergrößern." : "80 x 25 Zeichen vergroessern.",
      "(jetzt " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")",
  };
  const int top = LINES > 3 ? (LINES - 3) / 2 : 0;
  for (int i = 0; i < 3 && top + i < LINES; ++i) {
    const int width = TextColumns(lines[i]);
    const int col = COLS > width ? (COLS - width) / 2 : 0;
    mvwaddnstr(stdscr, top + i, col, lines[i].c_str(), -1);
  }
  curs_set(0);
  cursor_mode_ = 0;
  shown_valid_ = false;  // the notice covers the screen
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalDisplay::Resize(int rows, int cols) {
  resizeterm(rows, cols);
  const bool was_small = too_small_;
  too_small_ = LINES < kScreenRows || COLS < kScreenColumns;
  if (was_small && !too_small_) {
    werase(stdscr);  // the notice goes
    shown_valid_ = false;
  }
  Repaint();
}

void TerminalDisplay::Repaint() {
  clearok(curscr, TRUE);
  // The terminal's cursor mode is unknown now; make ncurses send it again.
  curs_set(cursor_mode_ == 0 ? 1 : 0);
  cursor_mode_ = -1;
  if (too_small_) {
    DrawNotice();
    return;
  }
  if (have_frame_) Draw(!shown_valid_);
  wnoutrefresh(stdscr);
  doupdate();
}

}  // namespace kdv
