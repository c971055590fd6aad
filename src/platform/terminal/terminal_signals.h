#pragma once
// Signals while the emulated PC owns the terminal. The handlers only set
// flags, wake the waiting loop through a pipe, or restore the terminal with
// fixed bytes and end the process; the state they use is process-wide by
// necessity, so only one TerminalSignals may exist at a time.
//
//   SIGINT            Ctrl-Break from outside: ends the running command's process group
//                     (bounded wait); BreakPending() until TakeBreak()
//   SIGWINCH          TakeResize()
//   SIGTSTP           restores the terminal, stops, re-enters on resume: TakeResume()
//   SIGTERM/HUP/QUIT  ends the running command's process group (bounded wait),
//   and every other   restores the terminal, exits 128+signal (USR1/2, ALRM,
//   that ends a       VTALRM, PROF, XCPU, TRAP, SYS, PIPE, IO, PWR, STKFLT
//   process           and the real-time signals)
//   SIGXFSZ           nothing: the write past the file size limit fails
//   SIGSEGV/BUS/FPE/ILL/ABRT  kills the command's group, restores the terminal, dies of the signal
#include <string_view>

namespace kdv {

class TerminalSignals {
 public:
  // tty_fd: the terminal whose current modes an abnormal end restores.
  explicit TerminalSignals(int tty_fd);
  ~TerminalSignals();  // the previous handlers come back
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Bytes that leave the full-screen mode (written on abnormal ends and on
  // suspend) and bytes that enter it again on resume. Copied; long ones are cut.
  void SetLeaveSequence(std::string_view bytes);
  void SetEnterSequence(std::string_view bytes);

  bool BreakPending() const;
  bool TakeBreak();
  // Ctrl-Break typed on the keyboard, noticed where no key is delivered.
  void RaiseBreak();
  bool TakeResize();
  bool TakeResume();

  // Waits until fd (none when negative) is readable, a signal arrives or
  // timeout_ms pass (negative: no limit). True when fd is readable.
  bool Wait(int fd, int timeout_ms);
};

}  // namespace kdv
