#pragma once
// One emulated PC for one run: video buffer, BIOS, console and run-time,
// built on the host's display, keys, speaker and clock.
#include <cstddef>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/runtime.h"
#include "platform/video_buffer.h"

namespace kdv {

struct PcConfig {
  bool monochrome = false;
  std::size_t heap_limit = kDefaultHeapLimit;
};

class Pc {
 public:
  Pc(Display& display, KeySource& keys, Speaker& speaker, Clock& clock, const PcConfig& config = {})
      : display(display),
        keys(keys),
        speaker(speaker),
        clock(clock),
        bios(config.monochrome),
        console(video, bios, display, keys, speaker, clock),
        runtime(config.heap_limit) {}
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  Display& display;
  KeySource& keys;
  Speaker& speaker;
  Clock& clock;
  VideoBuffer video;
  Bios bios;
  Console console;
  Runtime runtime;
};

}  // namespace kdv
