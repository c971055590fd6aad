/*
 * Counts milliseconds from construction and sleeps by repeating interruptible waits against that
 * count.
 */
#include "platform/terminal/steady_clock.h"

namespace kdv {

std::uint64_t SteadyClock::NowMs() {
  const auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void SteadyClock::SleepMs(unsigned ms) {
  // Fixed once, so waking for keys or signals doesn't lengthen the delay.
  const std::uint64_t due = NowMs() + ms;
  for (;;) {
    if (type_ahead_ != nullptr) type_ahead_->Gather();
    // Comes after Gather, which can raise a break itself.
    if (signals_.BreakPending()) return;
    const std::uint64_t now = NowMs();
    if (now >= due) return;
    signals_.Wait(type_ahead_ != nullptr ? type_ahead_->WatchFd() : -1, static_cast<int>(due - now));
    if (service_) service_();
  }
}

}  // namespace kdv
