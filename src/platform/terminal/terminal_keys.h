#pragma once
// The keyboard of the emulated PC, read from the terminal. The bytes are
// read here, byte by byte as FullScreenMode's input modes deliver them, in
// the keypad mode it chose, so that each is stamped with the time it came
// (the Esc delay is judged by arrival, also for keys typed while the program
// was busy) and so that Esc waits for one delay only. Like the PC's keyboard
// buffer, at most kBufferKeys keys wait: whatever is typed while they are
// there is read when it comes (also during tones, delays and printing) and
// lost, so that a held key stops acting soon after it is let go. Ctrl-Break
// and pasted text are never lost.
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/steady_clock.h"
#include "platform/terminal/terminal_signals.h"

namespace kdv {

// The keys the current terminal names in its terminfo entry, for the decoder.
std::vector<KeySequence> TerminfoKeySequences();
// How the current terminal numbers its function keys.
KeyTableOptions TerminfoKeyTableOptions();

class TerminalKeys : public KeySource, public TypeAheadReader {
 public:
  static constexpr std::size_t kBufferKeys = 15;
  // Pasted text is kept beyond the buffer up to this many keys; the rest of
  // a longer paste waits in the terminal until there is room.
  static constexpr std::size_t kPasteKeys = 65536;

  // Reads input_fd, a terminal in FullScreenMode's modes, with the loaded
  // terminfo entry's key names. service runs whenever a wait wakes (resize,
  // resume).
  TerminalKeys(TerminalSignals& signals, Clock& clock, int input_fd, std::function<void()> service);

  PcKey WaitKey() override;
  // A pending Esc (or the start of a sequence) is decided first, waiting at
  // most the Esc delay: the answer is never "no key" for an Esc already typed.
  bool KeyAvailable() override;
  bool TakeBreak() override;
  // What has come is read and decoded; a pending Esc is not waited for.
  bool KeysQueued() override;
  bool BreakPending() override;

  // While held() is true, keys are read and dropped (the program is hidden);
  // Ctrl-Break still comes through.
  void SetHold(std::function<bool()> held) { held_ = std::move(held); }
  // Drops everything typed so far, decided or not, read or not (the program
  // shows again after a hold); a Ctrl-Break among it still comes through.
  void DropTyped();

  // Bytes read from the terminal before the keys were (typed while the
  // program asked the terminal at start-up): decoded before what comes next.
  void Unread(const std::string& bytes);
  // The kitty keyboard protocol's unambiguous key codes on and off (where
  // the terminal answered its query at start-up): Esc then acts at once and
  // Alt needs no timing.
  static constexpr const char* kKeyboardProtocolOn = "\x1b[>1u";
  static constexpr const char* kKeyboardProtocolOff = "\x1b[<u";

  int WatchFd() const override;
  void Gather() override;

 private:
  void FeedByte(unsigned char byte, std::uint64_t at_ms);
  void DropHeld();
  bool Ready();  // a key can be delivered after gathering and dropping
  bool Full() const { return decoder_.Queued() >= kPasteKeys; }

  TerminalSignals& signals_;
  Clock& clock_;
  int input_fd_;
  std::function<void()> service_;
  std::function<bool()> held_;
  KeyDecoder decoder_;
  std::mbstate_t mb_{};
  bool eof_ = false;
};

}  // namespace kdv
