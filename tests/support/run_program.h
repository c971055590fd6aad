#pragma once
// Runs a host program to its end for a test: arguments, environment and
// working directory given, standard input from a text, output captured.
#include <map>
#include <string>
#include <vector>

namespace kdv::test {

struct ProgramResult {
  int exit_code = -1;  // 128 + signal number when a signal ended it
  std::string output;  // standard output and standard error together
};

ProgramResult RunProgram(const std::string& path, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& cwd,
                         const std::string& input = "");

}  // namespace kdv::test
