#pragma once
// The DOS's directory entries: finding, opening, creating, renaming and
// removing files and directories by DOS names, on the drive table and the
// current directories.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msdos/dos_drives.h"
#include "platform/msdos/dos_files.h"
#include "platform/msdos/dos_path.h"

namespace kdv {

struct DosState;

// A directory entry as a search reports it.
struct DosDirEntry {
  std::string name;  // DOS name
  bool is_dir = false;
  bool read_only = false;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
};

class DosEntries {
 public:
  DosEntries(DriveTable& drives, const DosState& state) : drives_(drives), state_(state) {}
  DosEntries(const DosEntries&) = delete;
  DosEntries& operator=(const DosEntries&) = delete;

  [[nodiscard]] int Open(std::string_view name, int access_mode, DosFile& file);
  [[nodiscard]] int Create(std::string_view name, DosFile& file);  // truncates an existing file
  [[nodiscard]] int Delete(std::string_view name);
  [[nodiscard]] int MakeDirectory(std::string_view name);
  [[nodiscard]] int RemoveDirectory(std::string_view name);
  // The entry a path names (file or directory): 0, 2 or 3.
  [[nodiscard]] int Stat(std::string_view name, DosDirEntry& out);
  [[nodiscard]] int Stat(const DosPath& path, HostEntry& out);
  // Entries of a directory matching the last name of `pattern` (wildcards
  // allowed); `dir_style` as PatternForm. The directory is given in `dir`.
  // With `kinds_only` only the names and whether each is a directory are
  // sure (size, time and read-only may be left 0): cheaper for a caller
  // that opens each file anyway.
  [[nodiscard]] int Find(std::string_view pattern, std::vector<DosDirEntry>& out, DosPath& dir, bool dir_style = false,
                         bool kinds_only = false);
  // REN: gives a file a new name in its directory. The new name must be
  // free and no device: 0, 2 (no such file), 3, or 5 (name taken).
  int Rename(const DosPath& from, const DosPath& to);

  // The host directory that holds the last name of `path`: 0, 3 or 152.
  int ResolveParent(const DosPath& path, std::string& host_dir);
  // 5 for a device name whose directory exists (3 when it does not), else 0:
  // a device is never a file or directory on the host.
  int RefuseDevice(const DosPath& path);
  // 152 in place of `error` when the drive is not ready.
  int NotReadyOr(int drive, int error) const;

 private:
  int OpenResolved(const DosPath& path, int access_mode, DosFile& file);
  int AdoptRegularFile(int fd, int mode, int drive, int not_regular, DosFile& file);

  DriveTable& drives_;
  const DosState& state_;
};

}  // namespace kdv
