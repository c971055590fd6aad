#pragma once
// The real clock. A delay waits it out, but ends early on Ctrl-Break so
// that the program reaches its next console wait promptly; it presents
// nothing itself (the console presents before it delays).
#include <chrono>
#include <functional>

#include "platform/host/host.h"
#include "platform/terminal/terminal_signals.h"

namespace kdv {

class SteadyClock : public Clock {
 public:
  // service runs whenever a signal wakes the delay (resize, resume).
  SteadyClock(TerminalSignals& signals, std::function<void()> service)
      : signals_(signals), service_(std::move(service)), start_(std::chrono::steady_clock::now()) {}

  std::uint64_t NowMs() override;
  void SleepMs(unsigned ms) override;

 private:
  TerminalSignals& signals_;
  std::function<void()> service_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kdv
