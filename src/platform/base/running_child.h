#pragma once
// The one child process that may run at a time (the command interpreter, or
// a wrapper around it, or the printer command during a print job), known
// to the signal handlers so that no child outlives the program. A command
// leads a process group of its own with the same id, so the handlers stop
// the whole group.
// A process-wide value by necessity: a signal handler can reach nothing else.
#include <atomic>

namespace kdv {

inline std::atomic<int> g_running_child_pid{0};

}  // namespace kdv
