#pragma once
// The real clock. A delay waits it out, but ends early on Ctrl-Break so
// that the program reaches its next console wait promptly; it presents
// nothing itself (the console presents before it delays). While it waits,
// keys typed meanwhile are read and stamped with their arrival.
#include <chrono>
#include <functional>

#include "platform/host/host.h"
#include "platform/terminal/terminal_signals.h"

namespace kdv {

// Reads the terminal's input ahead while the program waits elsewhere.
class TypeAheadReader {
 public:
  virtual ~TypeAheadReader() = default;
  // The descriptor to wait on, or -1 when no more input is wanted now.
  virtual int WatchFd() const = 0;
  // Reads and decodes what has arrived, as far as there is room.
  virtual void Gather() = 0;
};

class SteadyClock : public Clock {
 public:
  // service runs whenever a signal wakes the delay (resize, resume).
  SteadyClock(TerminalSignals& signals, std::function<void()> service)
      : signals_(signals), service_(std::move(service)), start_(std::chrono::steady_clock::now()) {}

  std::uint64_t NowMs() override;
  void SleepMs(unsigned ms) override;
  void SetTypeAhead(TypeAheadReader* reader) { type_ahead_ = reader; }

 private:
  TerminalSignals& signals_;
  std::function<void()> service_;
  std::chrono::steady_clock::time_point start_;
  TypeAheadReader* type_ahead_ = nullptr;
};

}  // namespace kdv
