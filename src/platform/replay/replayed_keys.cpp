#include "platform/replay/replayed_keys.h"

#include "platform/base/program_exit.h"

namespace kdv {
namespace {

constexpr unsigned kWaitSliceMs = 50;

}  // namespace

PcKey ReplayedKeys::WaitKey() {
  for (;;) {
    if (live_ != nullptr) {
      // Keys typed during a replay would act between its own: only a
      // Ctrl-Break is taken from them.
      while (!live_->BreakPending() && live_->KeysQueued()) live_->WaitKey();
      while (live_->BreakPending()) {
        const PcKey key = live_->WaitKey();
        if (key.ctrl_break) return key;
      }
    }
    if (next_ >= script_.steps.size()) throw ProgramExit{kKeysRanOut, ran_out_report_};
    const KeyScriptStep& step = script_.steps[next_++];
    if (!step.is_wait) return step.key;
    // In slices, so that a Ctrl-Break typed meanwhile ends the pause.
    for (unsigned left = step.wait_ms; left > 0;) {
      if (live_ != nullptr && live_->BreakPending()) break;
      const unsigned slice = left < kWaitSliceMs ? left : kWaitSliceMs;
      wait_clock_.SleepMs(slice);
      left -= slice;
    }
  }
}

}  // namespace kdv
