#include "platform/terminal/terminal_display.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <utility>

#include "platform/base/cp437.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/write_all.h"

namespace kdv {
namespace {

// The current terminal's line-drawing characters by VT100 letter, each
// wrapped in the switch to the alternate character set and back; empty
// where the terminal has none.
std::array<std::string, 128> AcsGlyphs() {
  std::array<std::string, 128> acs;
  const std::string pairs = TerminfoString("acsc");
  const std::string on = TerminfoString("smacs");
  const std::string off = TerminfoString("rmacs");
  if (on.empty() || off.empty()) return acs;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto letter = static_cast<unsigned char>(pairs[i]);
    if (letter < 128) acs[letter] = on + pairs[i + 1] + off;
  }
  return acs;
}

// What each code page 437 byte is drawn as: its Unicode glyph where the
// locale has UTF-8 and the terminal draws it in exactly one column; else the
// terminal's line-drawing character for lines, corners and shades; else the
// character in the locale's own set (Latin-1 has the umlauts); else the
// terminal's line-drawing character for the few other glyphs it has; else
// the ASCII stand-in.
std::array<std::string, 256> Glyphs(bool utf8) {
  std::array<std::string, 256> g;
  const std::array<std::string, 128> acs = utf8 ? std::array<std::string, 128>{} : AcsGlyphs();
  const std::array<std::string, 256> local =
      utf8 ? std::array<std::string, 256>{} : Cp437InCodeset(nl_langinfo(CODESET));
  for (int ch = 0; ch < 256; ++ch) {
    const auto byte = static_cast<std::uint8_t>(ch);
    const char32_t wc = kCp437ToUnicode[byte];
    const char letter = AcsLetter(byte);
    const std::string& line = acs[static_cast<unsigned char>(letter)];
    const bool one_column = wcwidth(static_cast<wchar_t>(wc)) == 1;
    if (utf8 && one_column) {
      AppendUtf8(g[byte], wc);
    } else if (byte >= 176 && byte <= 223 && letter != '\0' && !line.empty()) {
      g[byte] = line;
    } else if (!local[byte].empty() && one_column) {
      g[byte] = local[byte];
    } else if (letter != '\0' && !line.empty()) {
      g[byte] = line;
    } else {
      g[byte] = std::string(1, AsciiGlyph(byte));
    }
  }
  return g;
}

// "vergrößern" as the locale can show it.
std::string EnlargeWord(bool utf8) {
  if (utf8) return "vergrößern";
  const std::array<std::string, 256> local = Cp437InCodeset(nl_langinfo(CODESET));
  if (local[148].empty() || local[225].empty()) return "vergroessern";  // ö, ß
  return "vergr" + local[148] + local[225] + "ern";
}

// The terminal's capabilities, with 24-bit colour codes where the colours
// are 24-bit but its entry numbers only a palette (COLORTERM=truecolor with
// xterm-256color).
TermCaps CapsFor(ColourDepth depth) {
  TermCaps caps = TermCaps::FromTerminfo();
  if (depth == ColourDepth::kDirect && TerminfoNumber("colors") < 0x1000000) {
    caps.setaf = "\x1b[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm";
    caps.setab = "\x1b[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm";
  }
  return caps;
}

Pen PenOf(const CellStyle& s) { return Pen{s.fg, s.bg, s.bold, s.underline, s.reverse, s.blink}; }

std::pair<int, int> SizeOf(int fd) {
  winsize ws{};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) return {ws.ws_row, ws.ws_col};
  const int rows = TerminfoNumber("lines");
  const int cols = TerminfoNumber("cols");
  return {rows > 0 ? rows : 24, cols > 0 ? cols : 80};
}

// The bytes that give the cursor a look: 0 hidden, 1 normal, 2 very
// visible (normal where the terminal has no such look).
std::string CursorLook(int mode) {
  if (mode == 0) return TerminfoString("civis");
  if (mode == 2) {
    std::string very = TerminfoString("cvvis");
    if (!very.empty()) return very;
  }
  return TerminfoString("cnorm");
}

int TextColumns(const std::string& utf8) {
  int n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Frame lines (code page 437's box drawing characters) and blanks: nothing
// to read.
bool IsFrameOrBlank(std::uint8_t ch) { return ch == 0 || ch == ' ' || ch == 0xFF || (ch >= 0xB3 && ch <= 0xDA); }

// What a row holds, from the least worth showing: only blanks; blanks
// and the vertical lines of frames (the inside of boxes, which stay closed
// without it); any frame lines; text.
enum class RowKind { kBlank, kInside, kFrame, kText };

RowKind KindOf(const VideoBuffer& cells, int row) {
  RowKind kind = RowKind::kBlank;
  for (int col = 1; col <= kScreenColumns; ++col) {
    const std::uint8_t ch = cells.Char(col, row);
    if (!IsFrameOrBlank(ch)) return RowKind::kText;
    if (ch == 0xB3 || ch == 0xBA) {  // │ ║
      kind = std::max(kind, RowKind::kInside);
    } else if (ch != 0 && ch != ' ' && ch != 0xFF) {
      kind = RowKind::kFrame;
    }
  }
  return kind;
}

bool RowChanged(const VideoBuffer& cells, const VideoBuffer& before, int row) {
  const auto from = static_cast<std::ptrdiff_t>(2 * kScreenColumns * (row - 1));
  return !std::equal(cells.Bytes().begin() + from, cells.Bytes().begin() + from + 2 * kScreenColumns,
                     before.Bytes().begin() + from);
}

}  // namespace

int RowToLeaveOut(const VideoBuffer& cells, int cursor_row, const VideoBuffer* before, int left_out_before) {
  const bool had_one = left_out_before >= 1 && left_out_before <= kScreenRows;
  // Rows with nothing to read: the one left out before, else the lowest
  // of the least worth showing.
  RowKind kinds[kScreenRows + 1];
  for (int row = 1; row <= kScreenRows; ++row) kinds[row] = row == cursor_row ? RowKind::kText : KindOf(cells, row);
  if (had_one && kinds[left_out_before] != RowKind::kText) return left_out_before;
  for (RowKind kind : {RowKind::kBlank, RowKind::kInside, RowKind::kFrame}) {
    for (int row = kScreenRows; row >= 1; --row)
      if (kinds[row] == kind) return row;
  }
  // Text on every row: the view follows the cursor and what changed.
  const auto quiet = [&](int row) {
    return row != cursor_row && before != nullptr && !RowChanged(cells, *before, row);
  };
  if (had_one && quiet(left_out_before)) return left_out_before;
  int best = 0;
  for (int row = 1; row <= kScreenRows; ++row)
    if (quiet(row) && (best == 0 || std::abs(row - cursor_row) > std::abs(best - cursor_row))) best = row;
  if (best != 0) return best;
  return cursor_row > (kScreenRows + 1) / 2 ? 1 : kScreenRows;
}

TerminalDisplay::TerminalDisplay(ColourDepth depth, bool utf8, int out_fd, bool centre, bool short_view)
    : depth_(depth),
      enlarge_(EnlargeWord(utf8)),
      out_fd_(out_fd),
      centre_(centre),
      short_view_(short_view),
      writer_(CapsFor(depth), Glyphs(utf8), SizeOf(out_fd).first, SizeOf(out_fd).second),
      rows_(SizeOf(out_fd).first),
      cols_(SizeOf(out_fd).second) {
  for (int a = 0; a < 256; ++a) {
    const auto attr = static_cast<std::uint8_t>(a);
    colour_pens_[attr] = writer_.PenId(PenOf(ColourStyle(attr, depth_)));
    const CellStyle mono = MonoStyle(attr);
    mono_pens_[attr] = writer_.PenId(PenOf(mono));
    mono_invisible_[attr] = mono.invisible;
  }
  too_small_ = TooSmallFor(rows_, cols_);
  if (too_small_) DrawNotice();
}

bool TerminalDisplay::TooSmallFor(int rows, int cols) const {
  return rows < (short_view_ ? kScreenRows - 1 : kScreenRows) || cols < kScreenColumns;
}

TerminalDisplay::~TerminalDisplay() { Release(); }

void TerminalDisplay::Send(const std::string& bytes) { WriteAll(out_fd_, bytes); }

void TerminalDisplay::ResetTerminal() {
  std::string out;
  writer_.Reset(out);
  Send(out);
}

void TerminalDisplay::Release() {
  if (released_) return;
  released_ = true;
  std::string out;
  writer_.Reset(out);
  writer_.SetOrigin(0, 0, 0);
  writer_.PlaceCursor(rows_, 1, out);  // where the shell goes on
  Send(out);
}

void TerminalDisplay::PlaceFrame(const std::array<std::uint16_t, 256>& pens) {
  if (!centre_) return;
  // The border is what the PC shows around its picture: black.
  writer_.SetOrigin((rows_ - ViewRows()) / 2, (cols_ - kScreenColumns) / 2, pens[0]);
}

void TerminalDisplay::Present(const Frame& frame) {
  // A program that polls the keyboard presents the same frame again and
  // again; a buffer not written since it was presented is not compared.
  const bool unwritten = frame.writes != 0 && frame.cells == source_ && frame.writes == source_writes_;
  if (drawn_ && (unwritten || frame.cells->Bytes() == frame_cells_.Bytes()) && frame.cursor_col == frame_.cursor_col &&
      frame.cursor_row == frame_.cursor_row && frame.cursor_visible == frame_.cursor_visible &&
      frame.cursor_start == frame_.cursor_start && frame.cursor_end == frame_.cursor_end &&
      frame.monochrome == frame_.monochrome) {
    return;
  }
  if (have_frame_) {
    before_cells_ = frame_cells_;
    have_before_ = true;
  }
  frame_cells_ = *frame.cells;
  source_ = frame.cells;
  source_writes_ = frame.writes;
  frame_ = frame;
  frame_.cells = &frame_cells_;
  have_frame_ = true;
  drawn_ = false;
  if (too_small_) return;  // the notice stays until the terminal is large enough
  Draw();
}

void TerminalDisplay::Draw() {
  const std::array<std::uint16_t, 256>& pens = frame_.monochrome ? mono_pens_ : colour_pens_;
  const bool mono = frame_.monochrome || depth_ == ColourDepth::kNone;
  const int view_rows = ViewRows();
  const int cursor_row = frame_.cursor_row < 1 ? 1 : frame_.cursor_row > kScreenRows ? kScreenRows : frame_.cursor_row;
  left_out_ = view_rows < kScreenRows
                  ? RowToLeaveOut(frame_cells_, cursor_row, have_before_ ? &before_cells_ : nullptr, left_out_)
                  : 0;
  writer_.SetFrameRows(view_rows);
  PlaceFrame(pens);
  std::size_t at = 0;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    if (i / kScreenColumns + 1 == left_out_) continue;
    const std::uint8_t ch = frame_cells_.Bytes()[static_cast<std::size_t>(2 * i)];
    const std::uint8_t attr = frame_cells_.Bytes()[static_cast<std::size_t>(2 * i + 1)];
    want_[at++] = WantCell{mono && mono_invisible_[attr] ? std::uint8_t{' '} : ch, pens[attr]};
  }
  termios modes{};
  if (tcgetattr(out_fd_, &modes) == 0) writer_.SetLineFeedReturns((modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR));

  int mode = 0;
  if (frame_.cursor_visible) mode = frame_.cursor_end - frame_.cursor_start >= 3 ? 2 : 1;
  // The cursor is hidden before the cells are drawn and shown after them.
  std::string out;
  if (mode == 0 && cursor_mode_ != 0) {
    out += CursorLook(0);
    cursor_mode_ = 0;
  }
  writer_.Update(want_.data(), out);
  // The cursor stands where the PC's stands, also while hidden: screen
  // readers and magnifiers follow it to the focus.
  const int col = frame_.cursor_col < 1 ? 1 : frame_.cursor_col > kScreenColumns ? kScreenColumns : frame_.cursor_col;
  writer_.PlaceCursor(left_out_ != 0 && cursor_row > left_out_ ? cursor_row - 1 : cursor_row, col, out);
  if (mode != cursor_mode_) {
    out += CursorLook(mode);
    cursor_mode_ = mode;
  }
  Send(out);
  drawn_ = true;
}

void TerminalDisplay::DrawNotice() {
  const std::string lines[] = {
      "Bitte das Terminal auf mindestens",
      std::string(short_view_ ? "80 x 24" : "80 x 25") + " Zeichen " + enlarge_ + ".",
      "(jetzt " + std::to_string(cols_) + " x " + std::to_string(rows_) + ")",
      "Strg+C beendet das Programm.",
  };
  constexpr int kLines = 4;
  writer_.SetOrigin(0, 0, 0);
  writer_.Forget(rows_, cols_);
  std::string out;
  writer_.Reset(out);
  writer_.Clear(out);
  const int top = rows_ > kLines ? (rows_ - kLines) / 2 : 0;
  for (int i = 0; i < kLines && top + i < rows_; ++i) {
    const int width = TextColumns(lines[i]);
    const int col = cols_ > width ? (cols_ - width) / 2 : 0;
    // Cut to the width, so that nothing wraps.
    std::string text;
    int n = 0;
    for (char c : lines[i]) {
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++n > cols_ - col) break;
      text += c;
    }
    writer_.Forget(rows_, cols_);  // the text moved the cursor: place it absolutely
    writer_.PlaceCursor(top + i + 1, col + 1, out);
    out += text;
  }
  writer_.Forget(rows_, cols_);  // the notice covers the screen
  if (cursor_mode_ != 0) {
    out += CursorLook(0);
    cursor_mode_ = 0;
  }
  Send(out);
  drawn_ = false;
}

void TerminalDisplay::Resize(int rows, int cols) {
  ResetTerminal();
  rows_ = rows;
  cols_ = cols;
  Repaint();
}

void TerminalDisplay::Repaint() {
  ResetTerminal();
  too_small_ = TooSmallFor(rows_, cols_);
  writer_.Forget(rows_, cols_);  // the next frame clears and draws everything
  cursor_mode_ = -1;             // the terminal's cursor look is unknown now: sent again
  drawn_ = false;
  if (too_small_) {
    DrawNotice();
  } else if (have_frame_) {
    Draw();
  }
}

}  // namespace kdv
