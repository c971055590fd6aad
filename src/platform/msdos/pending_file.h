#pragma once
// A file's new content, written in the directory where it will stand and
// given its name only when complete. Until then no DOS listing shows it: it
// is an unnamed file of the directory where the host offers one (a new name
// only), or else it has a hidden temporary name (.kdv-<pid>-<n>.tmp). Not
// committed (a failure, an early return, a signal) it is removed again and
// what stood under the name before stays as it was.
//
// All the rules of such a write live here: the temporary name, the free
// space of a sized drive, the rename that never replaces a name someone else
// made meanwhile, what the drive table is told, the file a signal handler
// removes, and the sweep of temporaries that killed runs left behind.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace kdv {

class DriveTable;

// Where a pending file will stand.
struct PendingTarget {
  int drive = -1;
  std::string host_dir;   // resolved host directory, inside the drive
  std::string dos_name;   // its DOS name there
  std::string host_name;  // the host name it gets
  // The size of the regular file it replaces, or none: then the name must
  // be free when the content is complete.
  std::optional<std::uint64_t> replaced_size;
};

class PendingFile {
 public:
  explicit PendingFile(DriveTable& drives) : drives_(drives) {}
  ~PendingFile() { Discard(); }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Begins the content of `target` in its directory, open as `dir_fd` (an
  // O_PATH descriptor, kept open until the end; closed here with
  // `own_dir_fd`), or opened here without links when -1. 0 or the DOS error.
  [[nodiscard]] int Begin(PendingTarget target, int dir_fd = -1, bool own_dir_fd = false);
  // Copies the open regular file `in` (its state `st`) into it and gives it
  // the source's modification time; closes `in`. On a sized drive only what
  // fits is written and a file that does not fit fails with 101; 100 when
  // the source cannot be read.
  [[nodiscard]] int Fill(int in, const struct stat& st);
  // Appends bytes, with the same rule for a full medium (what fits is
  // written, then 101).
  [[nodiscard]] int Write(std::string_view bytes);
  // Gives the content its name: 0 or the DOS error (5 when a new name was
  // taken meanwhile: NameTaken() then tells so, and nothing was replaced).
  // Whatever the answer, the file is no longer pending.
  [[nodiscard]] int Commit();
  bool NameTaken() const { return name_taken_; }
  // Removes the content (nothing when none is pending).
  void Discard();
  bool Pending() const { return fd_ >= 0; }
  std::uint64_t written() const { return written_; }

  // Safe in a signal handler: removes the temporary file being written, if
  // any, so that a program stopped by a signal leaves nothing half-written.
  static void RemoveNow();

 private:
  int OpenUnnamed();
  int OpenHidden();
  int NameUnnamed();
  int RenameHidden();
  int NotReadyOr(int error) const;
  void Close();

  DriveTable& drives_;
  PendingTarget target_;
  int dir_fd_ = -1;
  bool own_dir_fd_ = false;
  int fd_ = -1;
  bool unnamed_ = false;
  bool name_taken_ = false;
  std::string temp_;            // the hidden name, when it has one
  std::uint64_t written_ = 0;   // bytes written
  std::int64_t counted_ = 0;    // bytes counted as used on the drive so far
};

// The leftovers of killed runs: hidden temporaries of processes that no
// longer run (or whose number now belongs to another program) in the open
// directory `dir_fd`, removed. A pending file sweeps its directory at the
// first write into it. Returns how many were removed.
int SweepStaleTemporaries(int dir_fd);

}  // namespace kdv
