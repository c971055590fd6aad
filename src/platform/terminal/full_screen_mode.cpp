#include "platform/terminal/full_screen_mode.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/write_all.h"

namespace kdv {
namespace {

// Once the output written so far has gone out, as a full-screen library does.
void SetModes(int fd, const termios& modes) {
  while (tcsetattr(fd, TCSADRAIN, &modes) != 0 && errno == EINTR) {
  }
}

}  // namespace

termios FullScreenMode::ProgramModes(const termios& shell) {
  termios t = shell;
  // Every byte as it comes: no line editing, no echo, no signal or flow
  // control keys (Ctrl-C, Ctrl-S and Ctrl-Q are keys of the program), no
  // translation of carriage returns; a break sends no signal either.
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | BRKINT | PARMRK);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  t.c_lflag |= NOFLSH;  // a signal from outside does not throw typed keys away
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // A line feed only moves down, and tabs are not expanded: the screen
  // writer places every byte itself.
  t.c_oflag &= ~static_cast<tcflag_t>(ONLCR | TABDLY);
  return t;
}

FullScreenMode::FullScreenMode(int fd, TerminalSignals& signals) : fd_(fd), signals_(signals) {
  have_modes_ = tcgetattr(fd_, &shell_modes_) == 0;
  if (have_modes_) SetModes(fd_, ProgramModes(shell_modes_));
  UpdateSignals();
  // Clears with the normal colours, so that nothing of the shell's screen
  // shows before the first frame.
  WriteAll(fd_, EnterSequence());
}

FullScreenMode::~FullScreenMode() { Leave(); }

std::string FullScreenMode::EnterSequence() const {
  std::string out = TerminfoString("enacs") + TerminfoString("smcup") + TerminfoString("sgr0");
  // A known state whatever the last program left: no insert mode, the
  // margins wrapping as the terminfo entry says.
  out += TerminfoString("rmir");
  if (TerminfoFlag("am")) out += TerminfoString("smam");
  out += TerminfoString("clear") + TerminfoString("smkx");
  // Pasted text marked as such where the terminal offers it, so that none of it is lost.
  out += TerminfoString("BE");
  for (int mode : alt_modes_) out += "\x1b[?" + std::to_string(mode) + "h";
  out += palette_.load;
  if (keyboard_protocol_) out += TerminalKeys::kKeyboardProtocolOn;
  return out;
}

std::string FullScreenMode::KeyboardOff() const {
  std::string out = keyboard_protocol_ ? TerminalKeys::kKeyboardProtocolOff : "";
  for (int mode : alt_modes_) out += "\x1b[?" + std::to_string(mode) + "l";
  return out;
}

std::string FullScreenMode::ColoursBack() const { return palette_.restore; }

std::string FullScreenMode::ScreenBack() const {
  std::string out;
  // Normal colours, the whole screen scrolling (a frame may have left a
  // scroll region set), the cursor at the bottom-left on a line of the
  // normal colours, where the shell goes on.
  out += TerminfoString("sgr0") + TerminfoString("op");
  if (rows_ > 0)
    out += TerminfoFormatted("csr", 0, rows_ - 1) + TerminfoFormatted("cup", rows_ - 1, 0) + TerminfoString("el");
  out += TerminfoString("cnorm") + TerminfoString("BD") + TerminfoString("rmkx") + TerminfoString("rmcup");
  // A terminal that counts tab stops from the last carriage return starts
  // the shell's line afresh.
  return out + "\r";
}

void FullScreenMode::UpdateSignals() {
  signals_.SetEnterSequence(EnterSequence());
  signals_.SetLeaveSequence(LeaveSequence());
}

void FullScreenMode::SetRows(int rows) {
  rows_ = rows;
  if (!left_) UpdateSignals();
}

void FullScreenMode::SetKeyboardProtocol(bool on) {
  keyboard_protocol_ = on;
  if (!left_) UpdateSignals();
}

void FullScreenMode::SetAltModes(std::vector<int> modes) {
  if (left_) return;
  alt_modes_ = std::move(modes);
  std::string out;
  for (int mode : alt_modes_) out += "\x1b[?" + std::to_string(mode) + "h";
  WriteAll(fd_, out);
  UpdateSignals();
}

void FullScreenMode::SetPalette(PaletteBytes palette) {
  if (left_) return;
  palette_ = std::move(palette);
  WriteAll(fd_, palette_.load);
  UpdateSignals();
}

void FullScreenMode::Leave() {
  if (left_) return;
  left_ = true;
  // From here on a suspend or a signal must not enter the full screen again.
  signals_.SetEnterSequence("");
  signals_.SetLeaveSequence("");
  WriteAll(fd_, LeaveSequence());  // the same bytes a signal leaves with
  if (have_modes_) SetModes(fd_, shell_modes_);
}

}  // namespace kdv
