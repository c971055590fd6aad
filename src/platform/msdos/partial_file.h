#pragma once
// The one file being written under a temporary name (a copy in progress),
// known to the signal handlers so that a program stopped by a signal leaves
// no partial file behind. Process-wide by necessity: a signal handler can
// reach nothing else.

namespace kdv {

class PartialFile {
 public:
  // `name` (relative to the open directory `dir_fd`, or a full path with
  // AT_FDCWD) is being written.
  static void Begin(int dir_fd, const char* name);
  // It is complete (renamed into place) or already removed.
  static void End();
  // Safe in a signal handler: removes the file being written, if any.
  static void RemoveNow();
};

}  // namespace kdv
