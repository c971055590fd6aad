#pragma once
// The emulated DOS: drives mapped to host directories, one current drive and
// one current directory per drive for the whole system, 8.3 paths and the
// environment. Usable without a console. It owns the parts that do the work,
// each a class of its own: the directory entries (DosEntries), the copies
// (DosCopies) and program execution with the state hand-over (DosExec); the
// calls below that only pass on to them say which.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msdos/dos_copy.h"
#include "platform/msdos/dos_drives.h"
#include "platform/msdos/dos_entries.h"
#include "platform/msdos/dos_exec.h"
#include "platform/msdos/dos_files.h"
#include "platform/msdos/dos_path.h"
#include "platform/msdos/dos_state.h"
#include "platform/msdos/install_log.h"
#include "platform/msdos/pending_file.h"

namespace kdv {

class Dos {
 public:
  using OutputSink = DosExec::OutputSink;
  using BreakCheck = DosExec::BreakCheck;

  Dos() : entries_(drives_, state_), copies_(drives_, entries_, state_), exec_(drives_, state_, environment_) {}
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Boot: drives from KORMELDAVINTE_DRIVE_<L> (and _SIZE), the default C:,
  // the start directory as the current drive and directory (or mapped as A:),
  // COMSPEC. Returns an empty text, or the one-line reason start-up fails.
  // With `start_is_optional` (a child that gets its state handed over) a start
  // directory outside every drive, a drive's missing directory and a default
  // C: that cannot be created are no failure.
  std::string Start(const Environment& environment, const std::string& start_directory, bool start_is_optional = false);
  // The host's environment and working directory, for the program entries.
  static Environment HostEnvironment();
  static std::string HostWorkingDirectory();
  // Where the bundled interpreter lies (beside this executable), or "".
  static std::string FindInterpreter();

  DriveTable& drives() { return drives_; }
  DosEntries& entries() { return entries_; }
  DosCopies& copies() { return copies_; }

  // Current drive 0 = A:; SetCurrentDrive fails (15) for an unusable drive.
  int CurrentDrive() const { return state_.current_drive; }
  [[nodiscard]] int SetCurrentDrive(int drive);
  // Current directory of a drive by DOS number (0 = current, 1 = A:, ...):
  // "C:\WQZ7"; empty for an invalid number.
  std::string CurrentDirectory(int dos_drive_number = 0) const;
  const std::vector<std::string>& CurrentNames(int drive) const { return state_.cwd[drive]; }
  // CD: the named directory (on its drive) becomes that drive's current one.
  [[nodiscard]] int ChangeDirectory(std::string_view path);
  // The canonical full path of a DOS name. Returns 0 or the DOS error.
  [[nodiscard]] int Canonicalize(std::string_view path, DosPath& out, bool last_wildcards = false) const {
    return state_.Canonicalize(path, out, last_wildcards);
  }
  // File-name expansion: the full path of a name as text (no existence test).
  std::string FullPath(std::string_view name) const;
  // Free bytes of a drive by DOS number (0 = current), capped at what DOS can
  // report; -1 (all bits set) for an invalid or not ready drive.
  std::int64_t DiskFree(int dos_drive_number);

  // Environment: lookup by upper-cased name ("" when absent).
  std::string GetEnv(std::string_view name) const;
  void SetEnv(const std::string& name, const std::string& value) { environment_[name] = value; }
  void UnsetEnv(const std::string& name) { environment_.erase(name); }
  const Environment& environment() const { return environment_; }

  // Files and directories: DosEntries.
  [[nodiscard]] int Open(std::string_view name, int access_mode, DosFile& file) {
    return entries_.Open(name, access_mode, file);
  }
  [[nodiscard]] int Create(std::string_view name, DosFile& file) { return entries_.Create(name, file); }
  [[nodiscard]] int Delete(std::string_view name) { return entries_.Delete(name); }
  [[nodiscard]] int MakeDirectory(std::string_view name) { return entries_.MakeDirectory(name); }
  [[nodiscard]] int RemoveDirectory(std::string_view name) { return entries_.RemoveDirectory(name); }
  [[nodiscard]] int Stat(std::string_view name, DosDirEntry& out) { return entries_.Stat(name, out); }
  [[nodiscard]] int Stat(const DosPath& path, HostEntry& out) { return entries_.Stat(path, out); }
  [[nodiscard]] int Find(std::string_view pattern, std::vector<DosDirEntry>& out, DosPath& dir, bool dir_style = false,
                         bool kinds_only = false) {
    return entries_.Find(pattern, out, dir, dir_style, kinds_only);
  }
  int Rename(const DosPath& from, const DosPath& to) { return entries_.Rename(from, to); }

  // Copies: DosCopies.
  [[nodiscard]] int CopyFile(const DosPath& source, const DosPath& target) { return copies_.CopyFile(source, target); }
  [[nodiscard]] int BeginFile(const DosPath& target, PendingFile& file) { return copies_.BeginFile(target, file); }
  // What the copies do besides (CopyChecks), handed on to the commands run.
  void SetCopyChecks(const CopyChecks& checks) {
    state_.checks = checks;
    copies_.AdoptLog(checks.log_fd);
  }
  const CopyChecks& copy_checks() const { return state_.checks; }
  WriteChecks FileChecks() const { return copies_.FileChecks(); }
  [[nodiscard]] int CommitCopy(PendingFile& file, const DosPath& target, std::string_view name = {}) {
    return copies_.CommitCopy(file, target, name);
  }

  // Programs: DosExec; the state hand-over: DosState.
  [[nodiscard]] int Execute(const std::string& program, const std::string& tail, const OutputSink& output,
                            int* exit_code = nullptr, const BreakCheck& take_break = {}) {
    return exec_.Execute(program, tail, output, exit_code, take_break);
  }
  const std::string& ExecuteProblem() const { return exec_.ExecuteProblem(); }
  bool SaveState(int fd) const { return state_.Save(fd, drives_); }
  bool LoadState(int fd) {
    const bool loaded = state_.Load(fd, drives_);
    copies_.AdoptLog(state_.checks.log_fd);
    return loaded;
  }

 private:
  void ExportDrives();
  // The steps of Start: the drive table from the environment, then the
  // current drive and directory from the start directory. Each answers a
  // one-line problem or nothing.
  std::string MapDrives(bool start_is_optional);
  std::string PlaceStart(const std::string& start_directory, bool start_is_optional);

  DriveTable drives_;
  Environment environment_;
  DosState state_;
  DosEntries entries_;
  DosCopies copies_;
  DosExec exec_;
};

}  // namespace kdv
