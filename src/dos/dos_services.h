#pragma once
// The file, disk and command services the rest of the installer uses instead
// of calling DOS itself: free space, file existence, line count, running one
// command line through the command interpreter.
#include <cstdint>
#include <string_view>

#include "dos/status_byte.h"
#include "platform/machine/pc.h"

namespace kdv {

inline constexpr std::size_t kMaxFileName = 79;
inline constexpr std::size_t kMaxCommandLine = 255;

class DosServices {
 public:
  DosServices(Pc& pc, StatusByte& status) : pc_(pc), status_(status) {}

  // Free kilobytes of a drive ("A"-"Z" in either case, "0" = current);
  // 0 for an unusable designation or drive.
  std::int32_t FreeKilobytes(char drive);
  bool HasFreeSpace(char drive, std::int32_t needed_kilobytes);
  // An existing, readable file (opened for reading and closed again).
  bool FileExists(std::string_view name);
  // Lines of a text file; 0 and status 1 for a missing file, status 0 after
  // counting. Read errors end the program through the run-time.
  std::int16_t CountLines(std::string_view name);
  // Runs the command through the interpreter named by COMSPEC; its output is
  // written through the console from (20, 10) of the current window. A
  // Ctrl-Break meanwhile belongs to the command: it is stopped. Returns the
  // interpreter's exit code, or -1 when it could not be started (the cause
  // is noted for standard error at the program's end).
  int RunCommand(std::string_view command);
  // Puts the files of a directory and the entries that name them on stable
  // storage; false when the medium reports an error (or the directory is
  // gone).
  bool SyncDirectory(std::string_view dos_dir);

 private:
  Pc& pc_;
  StatusByte& status_;
};

}  // namespace kdv
