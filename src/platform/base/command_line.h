#pragma once
// The host conventions both programs follow on their command line: help and
// version texts that must arrive, and one line for an option not known.
#include <string_view>

namespace kdv {

// Writes text to standard output and makes sure it arrived (a full disk, a
// closed standard output): 0, or 1 after one line on standard error that
// names the write error.
int WriteStandardOutput(std::string_view program, std::string_view text);

// The line for an argument the program does not take, pointing to --help;
// returns the exit code 2.
int RefuseArgument(std::string_view program, std::string_view argument);

}  // namespace kdv
