#pragma once
// How many files this program may have open at once. Below what its work
// takes (the terminal, the help file, a document, a directory, a command's
// pipes and state, the printer), an open that fails for want of a
// descriptor would look like a missing file, a refused access or a
// command that cannot start; so the start is refused instead.
#include <string>

namespace kdv {

// Files the program needs open at once at most, with room to spare.
inline constexpr long kOpenFilesNeeded = 32;

// Raises a lower soft limit as far as the hard limit allows; returns "" or
// the one-line reason the program cannot work with the limit.
std::string OpenFileLimitProblem();

}  // namespace kdv
