#pragma once
// How the program ends: thrown by any layer, caught by the program entry.
#include <string>

namespace kdv {

// Thrown to end the program; the entry point catches it, restores the
// terminal, prints the report (if any) and exits with the code. Tests catch
// it to see how the program ended.
struct ProgramExit {
  int code = 0;
  std::string report;  // one line for a run-time error stop, empty otherwise
};

}  // namespace kdv
