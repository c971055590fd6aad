#pragma once
// The keyboard of a replayed session: the keys of a key file, handed to the
// program one per key read. A poll of the keyboard sees none (a key is never
// put into a buffer the program may empty or skip), so a replay runs the
// same way every time. Wait steps pause on the given clock. When the steps
// run out while the program still reads keys, the program ends with
// kKeysRanOut.
//
// `live` is the keyboard that is still there (the terminal, or only the
// signals): a Ctrl-Break from it ends the program or stops a command as
// usual; other keys typed meanwhile are dropped.
#include <cstddef>
#include <string>

#include "platform/host/host.h"
#include "platform/replay/key_script.h"

namespace kdv {

inline constexpr int kKeysRanOut = 22;

class ReplayedKeys : public KeySource {
 public:
  ReplayedKeys(KeyScript script, Clock& wait_clock, KeySource* live, std::string ran_out_report)
      : script_(std::move(script)), wait_clock_(wait_clock), live_(live), ran_out_report_(std::move(ran_out_report)) {}

  PcKey WaitKey() override;
  bool KeyAvailable() override { return live_ != nullptr && live_->BreakPending(); }
  bool TakeBreak() override { return live_ != nullptr && live_->TakeBreak(); }
  bool KeysQueued() override { return false; }
  bool BreakPending() override { return live_ != nullptr && live_->BreakPending(); }

  std::size_t Remaining() const { return script_.steps.size() - next_; }

 private:
  KeyScript script_;
  std::size_t next_ = 0;
  Clock& wait_clock_;
  KeySource* live_;
  std::string ran_out_report_;
};

}  // namespace kdv
