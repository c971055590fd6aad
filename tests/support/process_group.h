#pragma once
// Whether anything of a process group still runs, for tests that check that
// no child outlives what stopped it.
#include <filesystem>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace kdv::test {

// True while a process of the group runs. Zombies do not count: what a
// stopped command had started waits for init to reap it. A process that
// ends while it is looked at reads as empty and is passed over.
inline bool ProcessGroupRuns(int pgid) {
  if (pgid <= 0) return false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = ReadFile((entry.path() / "stat").string());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    int ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z') return true;
  }
  return false;
}

}  // namespace kdv::test
