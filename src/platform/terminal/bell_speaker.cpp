#include "platform/terminal/bell_speaker.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/terminal/terminfo.h"
#include "platform/terminal/write_all.h"

namespace kdv {

void BellSpeaker::ToneOn(unsigned /*hz*/, std::uint64_t /*now_ms*/) {
  // A terminal without a bell flashes its screen instead.
  std::string ring = TerminfoString("bel");
  if (ring.empty()) ring = TerminfoString("flash");
  WriteAll(STDOUT_FILENO, ring);
  ++rings_;
}

void BellSpeaker::ToneOff(std::uint64_t /*now_ms*/) {}

}  // namespace kdv
