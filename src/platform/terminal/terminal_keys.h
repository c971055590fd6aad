#pragma once
// The keyboard of the emulated PC, read from the terminal through ncursesw.
// Every xterm-style key sequence is registered under a key code of our own,
// so keys arrive alike whatever TERM's key table lacks.
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/terminal_signals.h"

namespace kdv {

struct KeySequence {
  std::string bytes;
  TermKey key;
  unsigned mods;
};

// The fixed table: F1-F12, the cursor and editing keys, with and without
// modifiers, in CSI and SS3 spellings, and the Linux console's F1-F5.
const std::vector<KeySequence>& XtermKeySequences();

class TerminalKeys : public KeySource {
 public:
  // Sets the input modes on the current ncurses screen and registers the
  // table. service runs whenever a wait wakes (resize, resume).
  TerminalKeys(TerminalSignals& signals, Clock& clock, int input_fd, std::function<void()> service);

  PcKey WaitKey() override;
  bool KeyAvailable() override;
  bool TakeBreak() override;
  bool KeysQueued() override { return decoder_.HasKey() || KeyAvailable(); }
  bool BreakPending() override;

 private:
  void Pump();
  void FeedCode(int code);

  TerminalSignals& signals_;
  int input_fd_;
  std::function<void()> service_;
  KeyDecoder decoder_;
};

}  // namespace kdv
