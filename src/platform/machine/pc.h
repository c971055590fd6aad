#pragma once
// One emulated PC for one run: video buffer, BIOS, console and run-time,
// built on the host's display, keys, speaker and clock.
#include <cstddef>
#include <string>

#include "platform/base/exit_notes.h"
#include "platform/host/host.h"
#include "platform/host/video_buffer.h"
#include "platform/msdos/dos.h"
#include "platform/msdos/install_log.h"
#include "platform/msdos/runtime.h"
#include "platform/pc/bios.h"
#include "platform/pc/console.h"

namespace kdv {

struct PcConfig {
  bool monochrome = false;
  std::size_t heap_limit = kDefaultHeapLimit;
  // The emulated DOS boots only when a start directory is given: from this
  // environment (drive mappings, COMSPEC) with that directory as the start.
  Environment environment;
  std::string start_directory;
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
        runtime(config.heap_limit) {
    if (!config.start_directory.empty()) {
      const std::string problem = dos.Start(config.environment, config.start_directory);
      if (!problem.empty()) throw ProgramExit{1, problem};
    }
  }
  Pc(const Pc&) = delete;
  Pc& operator=(const Pc&) = delete;

  // Why the emulated DOS of `config` would not boot (one line), or "": asked
  // before a terminal is taken, so that a refusal leaves the screen alone.
  static std::string StartProblem(const PcConfig& config) {
    if (config.start_directory.empty()) return {};
    Dos probe;
    return probe.Start(config.environment, config.start_directory);
  }

  Display& display;
  KeySource& keys;
  Speaker& speaker;
  Clock& clock;
  ExitNotes notes;            // written to standard error when the run ends
  InstallLog* log = nullptr;  // the installation log, when one is kept
  VideoBuffer video;
  Bios bios;
  Console console;
  Runtime runtime;
  Dos dos;
};

}  // namespace kdv
