#pragma once
// Lines for standard error that wait for the end of the run: the program
// entry writes them after the terminal is restored, whichever way the
// program ends, so that the full screen never hides them. A line added a
// second time is kept once.
#include <algorithm>
#include <string>
#include <vector>

namespace kdv {

class ExitNotes {
 public:
  void Add(std::string line) {
    if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(std::move(line));
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace kdv
