#pragma once
// The PC speaker on a terminal: each tone start rings the bell of the
// terminal on standard output once (the loaded terminfo entry's).
// The tone's duration is the program's own delay on the real clock.
#include "platform/host/host.h"

namespace kdv {

class BellSpeaker : public Speaker {
 public:
  void ToneOn(unsigned hz, std::uint64_t now_ms) override;
  void ToneOff(std::uint64_t now_ms) override;
  int rings() const { return rings_; }

 private:
  int rings_ = 0;
};

}  // namespace kdv
