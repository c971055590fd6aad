#include "platform/terminal/bell_speaker.h"

#include <curses.h>

namespace kdv {

void BellSpeaker::ToneOn(unsigned /*hz*/, std::uint64_t /*now_ms*/) {
  beep();
  ++rings_;
}

void BellSpeaker::ToneOff(std::uint64_t /*now_ms*/) {}

}  // namespace kdv
