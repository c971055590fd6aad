#pragma once
// The four small interfaces through which the emulated PC meets its host.
// Two implementations each: the terminal backend and the headless one.
#include <cstdint>

#include "platform/host/video_buffer.h"

namespace kdv {

// What the display shows: the cells, the cursor and the adapter kind.
struct Frame {
  const VideoBuffer* cells = nullptr;
  std::uint64_t writes = 0;  // cells->Writes() when the owner of the buffer counts them, else 0
  int cursor_col = 1;        // absolute, 1-based
  int cursor_row = 1;
  bool cursor_visible = true;  // false when the cursor shape's start line has bit 5 set
  std::uint8_t cursor_start = 6;
  std::uint8_t cursor_end = 7;
  bool monochrome = false;
};

class Display {
 public:
  virtual ~Display() = default;
  // Called only when the program waits: the backend shows this frame.
  virtual void Present(const Frame& frame) = 0;
};

// One key press as the PC keyboard delivers it: a character, or 0 and a scan
// code for an extended key. ctrl_break marks Ctrl-Break / Ctrl-C from outside.
struct PcKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool ctrl_break = false;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for the next key.
  virtual PcKey WaitKey() = 0;
  // True when a key is waiting (does not wait).
  virtual bool KeyAvailable() = 0;
  // Looked at while a program runs: true when a Ctrl-Break came; it is taken
  // out, with the keys typed before it, as DOS empties the keyboard buffer.
  virtual bool TakeBreak() { return false; }
  // True when keys typed ahead are already there, so that the frame need not
  // be shown before the next one is read (does not wait). A source that
  // stands for one key at a time after each frame says false.
  virtual bool KeysQueued() { return false; }
  // True when a Ctrl-Break waits to be read (does not wait, takes no key):
  // lets a long wait outside key reading end at once.
  virtual bool BreakPending() { return false; }
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void ToneOn(unsigned hz, std::uint64_t now_ms) = 0;
  virtual void ToneOff(std::uint64_t now_ms) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t NowMs() = 0;
  virtual void SleepMs(unsigned ms) = 0;
};

}  // namespace kdv
