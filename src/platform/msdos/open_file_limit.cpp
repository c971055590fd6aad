/*
 * Checks the soft limit on open files at start-up and raises it to the needed number, no further,
 * when it is lower.
 */
#include "platform/msdos/open_file_limit.h"

#include <sys/resource.h>

namespace kdv {

std::string OpenFileLimitProblem() {
  rlimit limit{};
  // A limit that cannot be read counts as no problem.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= static_cast<rlim_t>(kOpenFilesNeeded))
    return {};
  const rlim_t wanted = static_cast<rlim_t>(kOpenFilesNeeded);
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted) {
    limit.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) return {};
  }
  return "ulimit -n erlaubt nur " + std::to_string(limit.rlim_cur) + " offene Dateien, nötig sind " +
         std::to_string(kOpenFilesNeeded) + ".";
}

}  // namespace kdv
