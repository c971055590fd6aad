#pragma once
// The DOS state: the current drive and each drive's current directory, the
// canonical paths they give a DOS name, and their hand-over between the
// installer and the command interpreter (a small text in a file the parent
// made and the child inherited by its descriptor).
#include <string>
#include <string_view>
#include <vector>

#include "platform/msdos/dos_path.h"

namespace kdv {

class DriveTable;

// What the installation's copies do besides, handed on to the commands it
// runs with the rest of the state (a COPY by hand does none of it): a file
// that replaces another synced to stable storage before it takes its place,
// each file read back from the medium and compared, and noted in the
// installation log (its descriptor).
struct CopyChecks {
  bool sync = false;
  bool verify = false;
  int log_fd = -1;
};

struct DosState {
  // Current drive 0 = A:.
  int current_drive = 2;
  // Each drive's current directory, as its names below the root.
  std::vector<std::string> cwd[kDosDrives];
  CopyChecks checks;

  // The canonical full path of a DOS name. Returns 0 or the DOS error.
  [[nodiscard]] int Canonicalize(std::string_view path, DosPath& out, bool last_wildcards = false) const;
  // Writes the state into the regular file `fd` (never a terminal, a pipe or
  // a device that a wrong descriptor number might name).
  bool Save(int fd, const DriveTable& drives) const;
  // Reads it back; every directory is checked again on `drives`, since the
  // file comes from another program.
  bool Load(int fd, DriveTable& drives);
};

}  // namespace kdv
