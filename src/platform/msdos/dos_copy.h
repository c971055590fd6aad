#pragma once
// Copies: one file at a time, a file's new content begun by its DOS name,
// and a run of copies between two directories that keeps both open.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/msdos/dos_drives.h"
#include "platform/msdos/dos_path.h"
#include "platform/msdos/install_log.h"
#include "platform/msdos/pending_file.h"

struct stat;

namespace kdv {

class Dos;
class DosEntries;
struct DosState;

class DosCopies {
 public:
  DosCopies(DriveTable& drives, DosEntries& entries, const DosState& state)
      : drives_(drives), entries_(entries), state_(state) {}
  DosCopies(const DosCopies&) = delete;
  DosCopies& operator=(const DosCopies&) = delete;

  // Copies one file (host-fast), keeping its modification time. The new
  // content is written beside the target and replaces it only when complete:
  // a copy that fails (101 disk full or write error, 100 read error) leaves
  // the old target as it was and nothing else behind.
  [[nodiscard]] int CopyFile(const DosPath& source, const DosPath& target) {
    return CopyFileOnce(source, target, false);
  }
  // Begins the new content of the file `target` (existing or not, never a
  // device, directory or read-only file) in `file`: written beside it and put
  // in its place by file.Commit() only when complete. 0 or the DOS error.
  [[nodiscard]] int BeginFile(const DosPath& target, PendingFile& file);

  // The checks of the state's CopyChecks, for a copy's pending file.
  WriteChecks FileChecks() const;
  // The installation log the copies note their files in (a descriptor they
  // do not own; -1: none).
  void AdoptLog(int fd) { log_.Adopt(fd); }
  // Names a copy's pending file (file.Commit()) and notes it in the log:
  // `target` is the file's DOS path, or its directory when `name` is given.
  [[nodiscard]] int CommitCopy(PendingFile& file, const DosPath& target, std::string_view name = {});

 private:
  int CopyFileOnce(const DosPath& source, const DosPath& target, bool retried);

  DriveTable& drives_;
  DosEntries& entries_;
  const DosState& state_;
  InstallLog log_;  // writes to the state's log descriptor, which it does not own
};

// A series of copies from one directory into another, as COPY makes them.
// Each drive's root is opened once; every file is then opened by its path
// below that root, never following a link and never leaving the root, and
// its size and time come from the open file, so that many small files cost
// little more than their data. The target directory's listing is kept
// current while copying; anything out of the ordinary (a link inside the
// drive, a target that exists, a directory changed by someone else, told by
// a look at the directory before every file) takes the way of
// Dos::CopyFile, with the same answers.
class DosCopyRun {
 public:
  DosCopyRun(Dos& dos, const DosPath& source_dir, const DosPath& target_dir);
  ~DosCopyRun();
  DosCopyRun(const DosCopyRun&) = delete;
  DosCopyRun& operator=(const DosCopyRun&) = delete;

  // Copies `source_name` of the source directory to `target_name` in the
  // target directory; the answers are those of Dos::CopyFile.
  [[nodiscard]] int Copy(const std::string& source_name, const std::string& target_name);

 private:
  struct Side {
    DosPath dir;
    std::string host_dir;  // resolved
    std::string relative;  // host_dir below the drive's root, "" for the root
    int root_fd = -1;
    bool own_fd = false;
  };
  int CopyByName(const std::string& source_name, const std::string& target_name);
  bool OpenSide(Side& side, const Side* other);
  // A source file's path below the source drive's root.
  const std::string& SourcePath(const std::string& host_name);
  bool StatTargetDir(struct stat& out) const;
  // The target directory reached from its drive's root without links, or -1.
  int OpenTargetDir() const;
  // The host name of a source file as listed at the start, or nullptr.
  const std::string* SourceHostName(const std::string& dos_name);

  Dos& dos_;
  Side source_, target_;
  bool fast_ = false;
  // The source directory as listed at the start, in its order: files are
  // mostly copied in that order, so the next one is looked for first.
  std::vector<std::pair<std::string, std::string>> source_names_;
  std::size_t next_source_ = 0;
  std::string source_path_;
  std::unordered_map<std::string, std::size_t> source_index_;  // made when the order is left
};

}  // namespace kdv
