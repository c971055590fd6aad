#pragma once
// The terminal taken for the full screen and given back: the one place that
// enters it and the one that leaves it, for every way out. Entering saves
// the terminal's modes and sets the program's (keys byte by byte, unechoed
// and untranslated, Ctrl-C as a byte; line feeds sent as they are), then
// writes the enter sequence: the alternate screen and character set, the
// keypad's application mode, marked pastes where the terminal offers them, a
// known pen and a clear screen (and, on a resume, the loaded palette and the
// Alt modes again). Leaving writes the leave sequence (the terminal's own
// colours and Alt modes back first) and puts the saved modes back. A signal
// or a suspend
// leaves with the same bytes: TerminalSignals gets both sequences from here.
#include <termios.h>

#include <string>
#include <vector>

#include "platform/terminal/terminal_palette.h"
#include "platform/terminal/terminal_signals.h"

namespace kdv {

class FullScreenMode {
 public:
  // fd: the terminal, whose terminfo entry has been loaded (setupterm).
  // Enters the full screen.
  FullScreenMode(int fd, TerminalSignals& signals);
  ~FullScreenMode();  // Leave()
  FullScreenMode(const FullScreenMode&) = delete;
  FullScreenMode& operator=(const FullScreenMode&) = delete;

  // The terminal's height, where leaving puts the cursor and to which it
  // resets the scroll region (neither before it is known).
  void SetRows(int rows);
  // The kitty keyboard protocol was switched on: leaving switches it off,
  // resuming on again.
  void SetKeyboardProtocol(bool on);
  // Sets the terminal's modes (DEC private mode numbers) now: xterm's modes
  // for Alt that the terminal answered as reset. Leaving resets them,
  // resuming sets them again.
  void SetAltModes(std::vector<int> modes);
  // Loads the palette on the terminal now (nothing where its bytes are
  // empty): leaving gives the terminal's colours back, resuming loads the
  // palette again.
  void SetPalette(PaletteBytes palette);
  // Back to the normal screen and the saved modes; the cursor stands in the
  // bottom-left corner, on a line cleared in the normal colours. Only once:
  // afterwards neither this nor a signal touches the terminal.
  void Leave();

  // The program's modes made from the terminal's own.
  static termios ProgramModes(const termios& shell);

 private:
  std::string EnterSequence() const;
  // The leave sequence in its three steps: the keyboard protocol and the
  // Alt modes off, the terminal's colours back, then the screen and modes.
  std::string KeyboardOff() const;
  std::string ColoursBack() const;
  std::string ScreenBack() const;
  std::string LeaveSequence() const { return KeyboardOff() + ColoursBack() + ScreenBack(); }
  void UpdateSignals();

  int fd_;
  TerminalSignals& signals_;
  int rows_ = 0;
  bool keyboard_protocol_ = false;
  std::vector<int> alt_modes_;
  PaletteBytes palette_;
  bool have_modes_ = false;
  bool left_ = false;
  termios shell_modes_{};
};

}  // namespace kdv
