#pragma once
// The emulated DOS: drives mapped to host directories, one current drive and
// one current directory per drive for the whole system, 8.3 paths, files,
// free space, the environment and program execution with the DOS state
// handed to the child and taken back after it. Usable without a console.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/msdos/dos_drives.h"
#include "platform/msdos/dos_files.h"
#include "platform/msdos/dos_path.h"
#include "platform/msdos/pending_file.h"

struct stat;

namespace kdv {

using Environment = std::map<std::string, std::string>;

// The environment variable that tells a child the descriptor of its state file.
inline constexpr const char* kDosStateVariable = "KORMELDAVINTE_STATE";
inline constexpr const char* kInterpreterName = "kormeldavinte-command";

// A directory entry as a search reports it.
struct DosDirEntry {
  std::string name;  // DOS name
  bool is_dir = false;
  bool read_only = false;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;  // seconds since the epoch
};

class Dos {
 public:
  Dos() = default;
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

  // Current drive 0 = A:; SetCurrentDrive fails (15) for an unusable drive.
  int CurrentDrive() const { return current_drive_; }
  [[nodiscard]] int SetCurrentDrive(int drive);
  // Current directory of a drive by DOS number (0 = current, 1 = A:, ...):
  // "C:\WQZ7"; empty for an invalid number.
  std::string CurrentDirectory(int dos_drive_number = 0) const;
  const std::vector<std::string>& CurrentNames(int drive) const { return cwd_[drive]; }
  // CD: the named directory (on its drive) becomes that drive's current one.
  [[nodiscard]] int ChangeDirectory(std::string_view path);

  // The canonical full path of a DOS name. Returns 0 or the DOS error.
  [[nodiscard]] int Canonicalize(std::string_view path, DosPath& out, bool last_wildcards = false) const;
  // File-name expansion: the full path of a name as text (no existence test).
  std::string FullPath(std::string_view name) const;

  // Free bytes of a drive by DOS number (0 = current), capped at what DOS can
  // report; -1 (all bits set) for an invalid or not ready drive.
  std::int64_t DiskFree(int dos_drive_number);

  // Files.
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

  // REN: gives a file a new name in its directory. The new name must be
  // free and no device: 0, 2 (no such file), 3, or 5 (name taken).
  int Rename(const DosPath& from, const DosPath& to);

  // Environment: lookup by upper-cased name ("" when absent).
  std::string GetEnv(std::string_view name) const;
  void SetEnv(const std::string& name, const std::string& value) { environment_[name] = value; }
  void UnsetEnv(const std::string& name) { environment_.erase(name); }
  const Environment& environment() const { return environment_; }

  // Runs a host program (its host path, never cut) with one argument, the
  // command tail (cut to DOS's 126 characters), in a process group of its
  // own, and waits for it. The child inherits the environment and the DOS
  // state; its changes to the current drive and directories stay in force.
  // Its standard input is empty; its output (stdout and stderr) goes to
  // `output` as it arrives. `take_break` is asked now and then whether a
  // Ctrl-Break came: the child's group then gets it (SIGINT), and is ended
  // if it does not stop. Returns 0, or 2 or 4 when the program cannot be
  // started (ExecuteProblem() says why); `exit_code` gets the child's exit
  // code (128 + the signal that ended it).
  using OutputSink = std::function<void(std::string_view bytes)>;
  using BreakCheck = std::function<bool()>;
  [[nodiscard]] int Execute(const std::string& program, const std::string& tail, const OutputSink& output,
                            int* exit_code = nullptr, const BreakCheck& take_break = {});
  // Why the last Execute could not start the program (one line), or "".
  const std::string& ExecuteProblem() const { return execute_problem_; }

  // The state hand-over: current drive and directories as a small text in a
  // file the parent made (a memory file inherited by its descriptor).
  bool SaveState(int fd) const;
  bool LoadState(int fd);

 private:
  void ExportDrives();
  // The steps of Start: the drive table from the environment, then the
  // current drive and directory from the start directory. Each answers a
  // one-line problem or nothing.
  std::string MapDrives(bool start_is_optional);
  std::string PlaceStart(const std::string& start_directory, bool start_is_optional);
  int StartChild(const std::string& program, const std::string& tail, int state_fd, const OutputSink& output,
                 const BreakCheck& take_break);
  int StartFailed(const std::string& what);
  int ResolveParent(const DosPath& path, std::string& host_dir);
  // 5 for a device name whose directory exists (3 when it does not), else 0:
  // a device is never a file or directory on the host.
  int RefuseDevice(const DosPath& path);
  int CopyFileOnce(const DosPath& source, const DosPath& target, bool retried);
  // 152 in place of `error` when the drive is not ready.
  int NotReadyOr(int drive, int error) const;
  int OpenResolved(const DosPath& path, int access_mode, DosFile& file);
  int AdoptRegularFile(int fd, int mode, int drive, int not_regular, DosFile& file);

  DriveTable drives_;
  Environment environment_;
  int current_drive_ = 2;
  std::string execute_problem_;
  std::vector<std::string> cwd_[kDosDrives];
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
