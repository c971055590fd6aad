#pragma once
// The host conventions both programs follow on their command line: help and
// version texts that must arrive, and one line for an option not known.
#include <string>
#include <string_view>

namespace kdv {

// Writes text to standard output and makes sure it arrived (a full disk, a
// closed standard output): 0, or 1 after one line on standard error that
// names the write error.
int WriteStandardOutput(std::string_view program, std::string_view text);

// The line for an argument the program does not take, pointing to --help;
// returns the exit code 2. It calls the argument an option when it starts
// with a dash, unless told that it is not one (after "--").
int RefuseArgument(std::string_view program, std::string_view argument);
int RefuseArgument(std::string_view program, std::string_view argument, bool is_option);

// What --version prints, as GNU programs do: the name and version, the
// copyright line, the licence and that there is no warranty.
std::string VersionText(std::string_view program);

}  // namespace kdv
