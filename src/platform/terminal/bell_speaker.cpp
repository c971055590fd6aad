#include "platform/terminal/bell_speaker.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/terminal/terminfo.h"

namespace kdv {

void BellSpeaker::ToneOn(unsigned /*hz*/, std::uint64_t /*now_ms*/) {
  // A terminal without a bell flashes its screen instead.
  std::string ring = TerminfoString("bel");
  if (ring.empty()) ring = TerminfoString("flash");
  const char* p = ring.data();
  std::size_t left = ring.size();
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ++rings_;
}

void BellSpeaker::ToneOff(std::uint64_t /*now_ms*/) {}

}  // namespace kdv
