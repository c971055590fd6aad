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

#include "platform/base/sha256.h"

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

// What a write does besides, when asked (the installation asks): the
// SHA-256 of the content as it is written; with `sync`, a replacement's
// content on stable storage before it takes the old file's place (new files
// are left to one sync of the whole target after the copy); with `verify`,
// the content synced, read back from the medium (out of the page cache) and
// compared before it is named.
struct WriteChecks {
  bool hash = false;
  bool sync = false;
  bool verify = false;
};

class PendingFile {
 public:
  explicit PendingFile(DriveTable& drives, WriteChecks checks = {}) : drives_(drives), checks_(checks) {}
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
  // taken meanwhile: NameTaken() then tells so, and nothing was replaced;
  // 101 when the sync fails, 23 when the content read back differs).
  // Whatever the answer, the file is no longer pending.
  [[nodiscard]] int Commit();
  bool NameTaken() const { return name_taken_; }
  // Removes the content (nothing when none is pending).
  void Discard();
  bool Pending() const { return fd_ >= 0; }
  std::uint64_t written() const { return written_; }
  // The SHA-256 (hex) of what was written, when the checks asked for it.
  const std::string& sha256() const { return sha256_; }
  // The host path of the file named by the last Commit.
  std::string HostPath() const { return target_.host_dir + "/" + target_.host_name; }
  bool Replaced() const { return target_.replaced_size.has_value(); }

  // Safe in a signal handler: removes the temporary file being written, if
  // any, so that a program stopped by a signal leaves nothing half-written.
  static void RemoveNow();

 private:
  int OpenUnnamed();
  int OpenHidden();
  int NameUnnamed();
  int RenameHidden();
  int NotReadyOr(int error) const;
  int Check();
  void Close();

  DriveTable& drives_;
  WriteChecks checks_;
  std::optional<Sha256> hash_;  // fed while the content is written
  std::string sha256_;
  PendingTarget target_;
  int dir_fd_ = -1;
  bool own_dir_fd_ = false;
  int fd_ = -1;
  bool unnamed_ = false;
  bool name_taken_ = false;
  std::string temp_;           // the hidden name, when it has one
  std::uint64_t written_ = 0;  // bytes written
  std::int64_t counted_ = 0;   // bytes counted as used on the drive so far
};

// The leftovers of killed runs: hidden temporaries of processes that no
// longer run (or whose number now belongs to another program) in the open
// directory `dir_fd`, removed. A pending file sweeps its directory at the
// first write into it. Returns how many were removed.
int SweepStaleTemporaries(int dir_fd);

}  // namespace kdv
