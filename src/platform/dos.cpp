/*
 * Carries out DOS-style drive, directory and file calls on host directories. A name passes through
 * Canonicalize, which applies the current drive and that drive's directory; the drive table then
 * turns the DosPath into a host directory and entry, and results come back as DOS error codes. The
 * drive table keeps directory listings and a count of used space, so code that creates or removes
 * entries reports it through NoteCreated, Forget or AddUsed. Start comes first, since it maps the
 * drives and picks the current one. DosCopyRun shortens repeated copies between two directories
 * and falls back to CopyFile, while SaveState and LoadState carry the current drive and
 * directories between processes.
 */
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace kdv {
namespace {

constexpr int kDosInvalidDrive = 15;
constexpr int kDosRemoveCurrentDir = 16;
constexpr int kDosInvalidAccess = 12;

// Changes ASCII letters only; other bytes, such as accented letters, pass through as they are.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

// Accepts plain digits only and writes out only on success. The limit of 19 digits rules out
// overflow: the largest such number, 9999999999999999999, is still below 2^64.
bool ParseSize(const std::string& text, std::uint64_t& out) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  out = v;
  return true;
}

// The root is the one directory that already ends in a slash, so "/" and "X" give "/X" and not
// "//X".
std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

// Only a missing entry counts as not found; every other host error, a refused link included,
// becomes access denied.
int OpenErrno(int err) { return err == ENOENT ? kDosFileNotFound : kDosAccessDenied; }

// Removes and creates entries relative to their directory, opened without
// following links, so that a link swapped in on the way leads nowhere.
int RemoveEntry(const std::string& path, int flags) {
  const auto [dir, name] = SplitHostPath(path);
  const int dfd = OpenWithoutLinks(dir, O_PATH | O_DIRECTORY);
  if (dfd < 0) return -1;
  const int rc = ::unlinkat(dfd, name.c_str(), flags);
  // Closing the directory may overwrite errno, which Delete still reads to choose its error code.
  const int err = errno;
  ::close(dfd);
  errno = err;
  return rc;
}

// Returns 0 on success and -1 otherwise. The mode 0777 is narrowed by the process umask.
int MakeEntryDirectory(const std::string& dir, const std::string& name) {
  const int dfd = OpenWithoutLinks(dir, O_PATH | O_DIRECTORY);
  if (dfd < 0) return -1;
  const int rc = ::mkdirat(dfd, name.c_str(), 0777);
  ::close(dfd);
  return rc;
}

}  // namespace

// Turns a failure into "drive not ready" when the drive itself is gone, so that a removed medium
// is not mistaken for a missing file. Success passes through without asking the drive.
int Dos::NotReadyOr(int drive, int error) const {
  return error == kDosOk || drives_.Ready(drive) ? error : kDosDriveNotReady;
}

Environment Dos::HostEnvironment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::size_t eq = entry.find('=');
    // Entries without a name or without '=' are dropped. The split is at the first '=', so "A=b=c"
    // gives A the value "b=c"; of two entries with one name the first stays.
    if (eq == std::string::npos || eq == 0) continue;
    env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

// Empty when the host cannot name the directory, for example because it was deleted.
std::string Dos::HostWorkingDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

std::string Dos::FindInterpreter() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string exe(buf, static_cast<std::size_t>(n));
  const std::string dir = exe.substr(0, exe.rfind('/'));
  // Beside the installer (build tree, installed bin/), or one level up for
  // programs that live in a subfolder of the build tree.
  for (const std::string& candidate : {dir + "/" + kInterpreterName, dir + "/../" + kInterpreterName,
                                       dir + "/../bin/" + kInterpreterName}) {
    // The candidates are tried in order; the first that is a regular file and may be executed
    // wins. realpath then removes the ".." parts from the result.
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      char real[PATH_MAX];
      if (realpath(candidate.c_str(), real) != nullptr) return real;
    }
  }
  return {};
}

// Returns an empty string on success and otherwise a message for the user. Drives are mapped
// first, then the start directory is placed on one of them, and last the environment for children
// is completed.
std::string Dos::Start(const Environment& environment, const std::string& start_directory, bool start_is_optional) {
  environment_ = environment;
  // A missing variable reads the same as an empty one, so the code below tests for emptiness only.
  auto get = [&](const std::string& key) -> std::string {
    const auto it = environment_.find(key);
    return it == environment_.end() ? std::string() : it->second;
  };
  for (int d = 0; d < kDosDrives; ++d) {
    const std::string var = std::string("KORMELDAVINTE_DRIVE_") + static_cast<char>('A' + d);
    const std::string root = get(var);
    const std::string size_text = get(var + "_SIZE");
    // Stays unset without a _SIZE variable, and FillCopy then applies no space limit of its own.
    std::optional<std::uint64_t> size;
    if (!size_text.empty()) {
      std::uint64_t v = 0;
      // A malformed size stops the start even if the drive has no root; a valid size without a
      // root has no effect.
      if (!ParseSize(size_text, v)) return var + "_SIZE=" + size_text + ": keine Byte-Anzahl";
      size = v;
    }
    if (!root.empty()) drives_.Map(d, root, size);
  }
  // Drive 2 is C:. Unless the environment maps it, it gets a folder in the user's data directory:
  // XDG_DATA_HOME=/data leads to /data/kormeldavinte/C. With neither XDG_DATA_HOME nor HOME set,
  // C: stays unmapped.
  if (!drives_.Mapped(2)) {
    std::string base = get("XDG_DATA_HOME");
    if (base.empty() && !get("HOME").empty()) base = get("HOME") + "/.local/share";
    if (!base.empty()) {
      const std::string c = base + "/kormeldavinte/C";
      // The error code overload keeps a failed creation from throwing.
      std::error_code ec;
      std::filesystem::create_directories(c, ec);
      drives_.Map(2, c);
    }
  }
  // The start directory: on the deepest drive that holds it, else A:.
  char real[PATH_MAX];
  // Links are resolved first, so that the comparison with the drive roots works on the real path.
  // If that fails, the text is used as given.
  const std::string start = realpath(start_directory.c_str(), real) != nullptr ? real : start_directory;
  // Among nested roots the longest one wins: with /srv and /srv/data mapped, a start in
  // /srv/data/x lands on the second. On equal length the lower drive letter stays, because the
  // comparison is strict.
  int best = -1;
  DosPath best_path;
  for (int d = 0; d < kDosDrives; ++d) {
    DosPath p;
    if (drives_.Ready(d) && drives_.DosPathOf(d, start, p) &&
        (best < 0 || drives_.drive(d).root.size() > drives_.drive(best).root.size())) {
      best = d;
      best_path = p;
    }
  }
  // An optional start directory that lies on no drive is replaced by the first ready drive.
  // best_path still has no names then, so that drive starts in its root.
  if (best < 0 && start_is_optional) {
    for (int d = 0; d < kDosDrives && best < 0; ++d)
      if (drives_.Ready(d)) best = d;
    if (best < 0) return "Kein Laufwerk ist bereit.";
  }
  if (best < 0) {
    // A: can take over the start directory only while it is free. If it is mapped already, the
    // user is told which variable to set.
    if (drives_.Mapped(0))
      return "Das Startverzeichnis " + start + " liegt auf keinem Laufwerk; bitte KORMELDAVINTE_DRIVE_" +
             "<Buchstabe>=" + start + " setzen.";
    if (!drives_.Map(0, start)) return "Das Startverzeichnis " + start + " ist nicht lesbar.";
    best = 0;
    best_path = DosPath{0, {}};
  }
  current_drive_ = best;
  // Only the chosen drive gets a directory here; the others keep the one they had.
  cwd_[best] = best_path.names;
  // Children see the same drives: the mapping goes into the environment.
  for (int d = 0; d < kDosDrives; ++d)
    if (drives_.Mapped(d))
      environment_[std::string("KORMELDAVINTE_DRIVE_") + static_cast<char>('A' + d)] = drives_.drive(d).root;
  // A COMSPEC from the caller's environment takes precedence over the search.
  if (environment_.find("COMSPEC") == environment_.end()) {
    const std::string interpreter = FindInterpreter();
    if (!interpreter.empty()) environment_["COMSPEC"] = interpreter;
  }
  return {};
}

// The current drive changes only when the new one is both mapped and ready; on either error it
// stays.
int Dos::SetCurrentDrive(int drive) {
  if (!drives_.Mapped(drive)) return kDosInvalidDrive;
  if (!drives_.Ready(drive)) return kDosDriveNotReady;
  current_drive_ = drive;
  return kDosOk;
}

// Numbers count from 1 with 0 for the current drive, so 3 means C:, which is index 2 in cwd_. A
// number out of range gives an empty string.
std::string Dos::CurrentDirectory(int number) const {
  const int drive = number == 0 ? current_drive_ : number - 1;
  if (drive < 0 || drive >= kDosDrives) return {};
  return DosPath{drive, cwd_[drive]}.Text();
}

int Dos::Canonicalize(std::string_view text, DosPath& out, bool last_wildcards) const {
  const PathParse parse = SplitDosPath(text);
  // A name without a drive letter belongs to the current drive, but a relative name is resolved
  // against the directory of its own drive: C:X uses the directory of C: even while A: is current.
  const int drive = parse.has_drive ? parse.drive : current_drive_;
  return ResolveDosPath(parse, drive, cwd_[drive], out, last_wildcards);
}

// An empty result means that the name could not be resolved.
std::string Dos::FullPath(std::string_view name) const {
  DosPath p;
  return Canonicalize(name, p) == kDosOk ? p.Text() : std::string();
}

// Sets the directory of the drive named in the text and leaves the current drive alone. A
// malformed name is answered with "path not found", whatever Canonicalize reported.
int Dos::ChangeDirectory(std::string_view text) {
  DosPath p;
  if (const int rc = Canonicalize(text, p); rc != kDosOk) return kDosPathNotFound;
  std::string host;
  if (const int rc = drives_.ResolveDirectory(p, -1, host); rc != kDosOk) return rc;
  // A root has no names that could be looked up, so its drive is asked directly.
  if (p.names.empty() && !drives_.Ready(p.drive)) return kDosDriveNotReady;
  cwd_[p.drive] = p.names;
  return kDosOk;
}

// Takes the same drive numbers as CurrentDirectory. Returns -1 on failure and caps the amount at
// kDosMaxFreeBytes, so that DOS programs never see a larger disk.
std::int64_t Dos::DiskFree(int number) {
  const int drive = number == 0 ? current_drive_ : number - 1;
  if (number < 0 || drive < 0 || drive >= kDosDrives) return -1;
  const std::int64_t free = drives_.FreeBytes(drive);
  return free < 0 ? -1 : std::min(free, kDosMaxFreeBytes);
}

// Resolves all names but the last, which may not exist yet. Callers must deal with a root first:
// its count would be -1, the value that other calls use for the whole path.
int Dos::ResolveParent(const DosPath& path, std::string& host_dir) {
  return drives_.ResolveDirectory(path, static_cast<int>(path.names.size()) - 1, host_dir);
}

int Dos::Stat(const DosPath& path, HostEntry& out) {
  std::string dir;
  // A root has no parent to look it up in, so its entry is put together by hand, with just the
  // host path and the directory flag set.
  if (path.names.empty()) {
    if (const int rc = drives_.ResolveDirectory(path, 0, dir); rc != kDosOk) return rc;
    if (!drives_.Ready(path.drive)) return kDosDriveNotReady;
    out = HostEntry{};
    out.host_path = dir;
    out.is_dir = true;
    return kDosOk;
  }
  if (const int rc = ResolveParent(path, dir); rc != kDosOk) return rc;
  return NotReadyOr(path.drive, drives_.Lookup(path.drive, dir, path.names.back(), out));
}

int Dos::Stat(std::string_view name, DosDirEntry& out) {
  DosPath p;
  if (const int rc = Canonicalize(name, p); rc != kDosOk) return rc;
  HostEntry e;
  if (const int rc = Stat(p, e); rc != kDosOk) return rc;
  // A root is reported with an empty name, since it has no last component.
  out = DosDirEntry{p.names.empty() ? std::string() : p.names.back(), e.is_dir, e.read_only, e.size, e.mtime.tv_sec};
  return kDosOk;
}

// Makes `file` the handle of an open host fd, which must be a regular file;
// anything else is closed again and answered with `not_regular`.
int Dos::AdoptRegularFile(int fd, int mode, int drive, int not_regular, DosFile& file) {
  struct stat st;
  // The check is made on the open descriptor, so it concerns the very file that was opened, even
  // if the name has changed hands since.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_regular;
  }
  // The caller's handle is replaced only after the check has passed. From here on it holds the
  // descriptor.
  file = DosFile();
  file.fd_ = fd;
  file.mode_ = mode;
  file.drive_ = drive;
  file.dos_ = this;
  return kDosOk;
}

// The order of the checks decides the error: a bad mode is reported before the file is looked up,
// and a missing file before any refusal that depends on its attributes.
int Dos::OpenResolved(const DosPath& p, int mode, DosFile& file) {
  if (mode < kAccessRead || mode > kAccessReadWrite) return kDosInvalidAccess;
  if (p.names.empty()) return kDosAccessDenied;
  HostEntry e;
  if (const int rc = Stat(p, e); rc != kDosOk) return rc;
  if (e.is_dir) return kDosAccessDenied;
  if (mode != kAccessRead && e.read_only) return kDosAccessDenied;
  // O_NOCTTY keeps a terminal device from becoming the controlling terminal of the program.
  const int flags =
      (mode == kAccessRead ? O_RDONLY : mode == kAccessWrite ? O_WRONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK;
  const int fd = OpenWithoutLinks(e.host_path, flags);
  if (fd < 0) return OpenErrno(errno);
  // O_NONBLOCK only kept a swapped-in pipe from blocking the open; it does
  // nothing for the regular file this must be.
  return AdoptRegularFile(fd, mode, p.drive, kDosFileNotFound, file);
}

int Dos::Open(std::string_view name, int mode, DosFile& file) {
  DosPath p;
  if (const int rc = Canonicalize(name, p); rc != kDosOk) return rc;
  return OpenResolved(p, mode, file);
}

// Empties an existing file or makes a new one, and hands it back open for reading and writing.
int Dos::Create(std::string_view name, DosFile& file) {
  DosPath p;
  if (const int rc = Canonicalize(name, p); rc != kDosOk) return rc;
  if (p.names.empty()) return kDosAccessDenied;
  std::string dir;
  if (const int rc = ResolveParent(p, dir); rc != kDosOk) return rc;
  HostEntry e;
  int fd = -1;
  if (drives_.Lookup(p.drive, dir, p.names.back(), e) == kDosOk) {
    if (e.is_dir || e.read_only) return kDosAccessDenied;
    // The file is found again under its host name, which may be spelled differently from the DOS
    // name. Truncation frees its old bytes, so they are taken off the used count.
    fd = OpenWithoutLinks(e.host_path, O_RDWR | O_TRUNC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) drives_.AddUsed(p.drive, -static_cast<std::int64_t>(e.size));
  } else {
    const std::string host_name = DriveTable::HostNameFor(p.names.back());
    // O_EXCL makes the open fail if the name appeared after the lookup, instead of emptying a file
    // that was never checked. Forget then drops the outdated listing.
    fd = OpenWithoutLinks(Join(dir, host_name), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (fd >= 0)
      drives_.NoteCreated(dir, p.names.back(), host_name);
    else
      drives_.Forget(dir);
  }
  if (fd < 0) return NotReadyOr(p.drive, kDosAccessDenied);
  return AdoptRegularFile(fd, kAccessReadWrite, p.drive, kDosAccessDenied, file);
}

int Dos::Delete(std::string_view name) {
  DosPath p;
  if (const int rc = Canonicalize(name, p); rc != kDosOk) return rc;
  HostEntry e;
  if (const int rc = Stat(p, e); rc != kDosOk) return rc;
  // The host would permit removing a read-only file if the directory is writable, so the DOS rule
  // has to be applied here.
  if (e.is_dir || e.read_only) return kDosAccessDenied;
  // A link inside the drive is removed itself, never its target.
  const std::string host = e.entry_path;
  if (RemoveEntry(host, 0) != 0) return OpenErrno(errno);
  // The listing of the parent still holds the removed name and must be read again.
  drives_.Forget(host.substr(0, host.rfind('/')));
  drives_.AddUsed(p.drive, -static_cast<std::int64_t>(e.size));
  return kDosOk;
}

int Dos::MakeDirectory(std::string_view name) {
  DosPath p;
  if (const int rc = Canonicalize(name, p); rc != kDosOk) return kDosPathNotFound;
  if (p.names.empty()) return kDosAccessDenied;
  std::string dir;
  if (const int rc = ResolveParent(p, dir); rc != kDosOk) return rc;
  HostEntry e;
  // Any existing entry blocks the name, whether file or directory.
  if (drives_.Lookup(p.drive, dir, p.names.back(), e) == kDosOk) return kDosAccessDenied;
  const std::string host_name = DriveTable::HostNameFor(p.names.back());
  if (MakeEntryDirectory(dir, host_name) != 0) {
    // The failure may come from a name that the listing does not know yet, so the listing is
    // dropped before the next attempt.
    drives_.Forget(dir);
    return NotReadyOr(p.drive, kDosAccessDenied);
  }
  drives_.NoteCreated(dir, p.names.back(), host_name);
  return kDosOk;
}

int Dos::RemoveDirectory(std::string_view name) {
  DosPath p;
  if (const int rc = Canonicalize(name, p); rc != kDosOk) return kDosPathNotFound;
  if (p.names.empty()) return kDosAccessDenied;
  HostEntry e;
  if (Stat(p, e) != kDosOk || !e.is_dir) return kDosPathNotFound;
  const auto& cwd = cwd_[p.drive];
  // Refuses to remove the drive's current directory or a directory above it. With A\B as current
  // directory, both A\B and A are refused, but A\C is not. The size test comes first because
  // std::equal would otherwise read past the end of cwd.
  if (cwd.size() >= p.names.size() && std::equal(p.names.begin(), p.names.end(), cwd.begin()))
    return kDosRemoveCurrentDir;
  // Never remove through a link: the entry itself must be the directory.
  struct stat st;
  if (lstat(e.entry_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosAccessDenied;
  // The host refuses to remove a directory that still has entries, and that too ends as access
  // denied.
  if (RemoveEntry(e.entry_path, AT_REMOVEDIR) != 0) return kDosAccessDenied;
  drives_.Forget(e.entry_path.substr(0, e.entry_path.rfind('/')));
  return kDosOk;
}

// The last name of the path is the pattern and the names before it are the directory to list:
// C:\DATA\*.TXT lists C:\DATA. No match is still kDosOk, so callers have to look at out. dir is
// set only once the directory has been found and its drive is ready.
int Dos::Find(std::string_view pattern, std::vector<DosDirEntry>& out, DosPath& dir, bool dir_style) {
  out.clear();
  DosPath p;
  if (const int rc = Canonicalize(pattern, p, true); rc != kDosOk) return rc;
  // For a bare root there is no last name, so everything in it is listed.
  std::string form = PatternForm("*.*");
  if (!p.names.empty()) {
    form = PatternForm(p.names.back(), dir_style);
    p.names.pop_back();
  }
  std::string host;
  if (const int rc = drives_.ResolveDirectory(p, -1, host); rc != kDosOk) return rc;
  if (!drives_.Ready(p.drive)) return kDosDriveNotReady;
  dir = p;
  for (const HostEntry& e : drives_.List(p.drive, host))
    if (MatchesPattern(e.dos_name, form))
      out.push_back(DosDirEntry{e.dos_name, e.is_dir, e.read_only, e.size, e.mtime.tv_sec});
  return kDosOk;
}

namespace {
// Copies `length` bytes with the fastest means the host offers. Returns the
// bytes copied; errno tells why it stopped short.
std::uint64_t CopyBytes(int in, int out, std::uint64_t length) {
  std::uint64_t done = 0;
  // The methods are tried from fastest to slowest: copy_file_range, sendfile, then read and write.
  // Each works at the file offsets of both descriptors, so after a switch the next one goes on
  // where the last one stopped.
  bool range = true, send = true;
  std::vector<char> buf;
  while (done < length) {
    // A single call moves at most 1 GiB; a file of 2.5 GiB takes at least three rounds.
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, 1u << 30));
    ssize_t n = -1;
    if (range) {
      n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
      // These errors mean that the method does not suit this pair of files, not that the copy
      // failed. Nothing was moved by the call, so the same chunk is tried again by the next
      // method.
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        range = false;
        continue;
      }
    } else if (send) {
      n = ::sendfile(out, in, nullptr, chunk);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        send = false;
        continue;
      }
    } else {
      // The 1 MiB buffer is allocated only if both kernel methods drop out; in later rounds the
      // resize changes nothing.
      buf.resize(1 << 20);
      n = ::read(in, buf.data(), std::min(chunk, buf.size()));
      if (n > 0) {
        std::size_t w = 0;
        // write may take less than it was offered, so it is repeated until the whole block is out.
        while (w < static_cast<std::size_t>(n)) {
          const ssize_t k = ::write(out, buf.data() + w, static_cast<std::size_t>(n) - w);
          if (k < 0) {
            if (errno == EINTR) continue;
            // Counts the part of this block that did reach the target.
            return done + w;
          }
          w += static_cast<std::size_t>(k);
        }
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return done;
    }
    if (n == 0) break;  // the source ended early
    done += static_cast<std::uint64_t>(n);
  }
  return done;
}
}  // namespace

// One attempt at a copy. retried is true in the second attempt, which bounds the recursion at one
// extra round.
int Dos::CopyFileOnce(const DosPath& source, const DosPath& target, bool retried) {
  HostEntry src;
  if (const int rc = Stat(source, src); rc != kDosOk) return rc;
  if (src.is_dir) return kDosAccessDenied;
  if (target.names.empty()) return kDosAccessDenied;
  std::string dir;
  if (const int rc = ResolveParent(target, dir); rc != kDosOk) return rc;
  HostEntry old;
  const bool exists = drives_.Lookup(target.drive, dir, target.names.back(), old) == kDosOk;
  if (exists) {
    if (old.is_dir || old.read_only) return kDosAccessDenied;
    // Device and inode are compared because two different names can lead to the same file. This
    // must happen before the target is opened: O_TRUNC would empty the source.
    struct stat a, b;
    if (stat(src.host_path.c_str(), &a) == 0 && stat(old.host_path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
      return kDosAccessDenied;  // a file cannot be copied onto itself
  }
  const int in = OpenWithoutLinks(src.host_path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return OpenErrno(errno);
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return kDosFileNotFound;
  }
  // An existing target keeps its host spelling; a new one gets the host form of the DOS name.
  const std::string host = exists ? old.host_path : Join(dir, DriveTable::HostNameFor(target.names.back()));
  const int out =
      OpenWithoutLinks(host, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | (exists ? 0 : O_EXCL), 0666);
  if (out < 0) {
    // errno is saved before close can change it, since the retry depends on EEXIST.
    const int err = errno;
    ::close(in);
    if (err == EEXIST && !retried) {
      // Someone else made the name since the directory was listed.
      drives_.Forget(dir);
      return CopyFileOnce(source, target, true);
    }
    return NotReadyOr(target.drive, kDosAccessDenied);
  }
  // A replaced file gives its old bytes back to the count, while a new name goes into the listing.
  // FillCopy adds the new bytes later.
  if (exists)
    drives_.AddUsed(target.drive, -static_cast<std::int64_t>(old.size));
  else
    drives_.NoteCreated(dir, target.names.back(), DriveTable::HostNameFor(target.names.back()));
  // FillCopy has closed both descriptors by the time it returns, so only the name is left to clean
  // up. This also removes a target that existed before, as its old content is already gone.
  if (!FillCopy(in, st, out, target.drive)) {
    RemoveEntry(host, 0);  // no partial file stays behind
    drives_.Forget(dir);
    return kDosWriteFault;
  }
  return kDosOk;
}

// Takes over both descriptors and closes them in every case. Returns true only if the whole file,
// as long as st says, has arrived.
bool Dos::FillCopy(int in, const struct stat& st, int out, int target_drive) {
  const auto length = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t allowed = length;
  if (drives_.drive(target_drive).size) {
    // A failed query gives a negative number, which must become 0 before the conversion to
    // unsigned, or it would count as enormous space. With 1000 bytes to copy and 600 free, 600 are
    // written, the counts differ and the copy is reported as failed.
    const std::int64_t free = std::max<std::int64_t>(0, drives_.FreeBytes(target_drive));
    allowed = std::min<std::uint64_t>(length, static_cast<std::uint64_t>(free));
  }
  const std::uint64_t copied = CopyBytes(in, out, allowed);
  ::close(in);
  bool ok = copied == length;
  if (ok) {
    // The copy takes the source's modification time and leaves its access time alone. This has to
    // follow the writing, which sets a new modification time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(out, times);
  }
  // Some file systems report a failed write only on close.
  if (::close(out) != 0) ok = false;
  // A failed copy is not counted, because the callers delete it.
  if (ok) drives_.AddUsed(target_drive, static_cast<std::int64_t>(length));
  return ok;
}

namespace {
// Passed from CopyByName to Copy only, which then uses the full path through CopyFile; callers of
// Copy do not see it.
constexpr int kTakeTheLongWay = -1;
}  // namespace

DosCopyRun::DosCopyRun(Dos& dos, const DosPath& source_dir, const DosPath& target_dir) : dos_(dos) {
  source_.dir = source_dir;
  target_.dir = target_dir;
  // The source is opened first because the target may borrow its root descriptor. If either side
  // fails, every Copy of this run takes the long way.
  fast_ = OpenSide(source_, nullptr) && OpenSide(target_, &source_);
  if (fast_) {
    source_names_ = dos_.drives_.ListedNames(source_.host_dir);
    dos_.drives_.ListedNames(target_.host_dir);  // a listing to keep current while copying
  }
}

DosCopyRun::~DosCopyRun() {
  // Two sides on one drive share a descriptor, and own_fd marks the one side that closes it.
  for (const Side* side : {&source_, &target_})
    if (side->own_fd) ::close(side->root_fd);
}

bool DosCopyRun::OpenSide(Side& side, const Side* other) {
  DriveTable& drives = dos_.drives_;
  const int d = side.dir.drive;
  if (drives.ResolveDirectory(side.dir, -1, side.host_dir) != kDosOk || !drives.Inside(d, side.host_dir)) return false;
  const std::string& root = drives.drive(d).root;
  // Keeps the part of the path below the drive root, without a leading slash. For root /srv/c and
  // directory /srv/c/DATA the cut is at 6 + 1, which leaves DATA; the root "/" already ends in its
  // slash, so there the cut is at 1.
  side.relative = side.host_dir == root ? std::string() : side.host_dir.substr(root == "/" ? 1 : root.size() + 1);
  if (other != nullptr && other->dir.drive == d) {
    side.root_fd = other->root_fd;
    return side.root_fd >= 0;
  }
  side.root_fd = OpenWithoutLinks(root, O_PATH | O_DIRECTORY);
  side.own_fd = side.root_fd >= 0;
  return side.own_fd;
}

// The result is relative to the root descriptor, as OpenBeneath expects it here.
std::string DosCopyRun::Below(const Side& side, const std::string& host_name) const {
  return side.relative.empty() ? host_name : side.relative + "/" + host_name;
}

bool DosCopyRun::StatTargetDir(struct stat& out) const {
  // With AT_EMPTY_PATH an empty path means the root descriptor itself. A link in the place of the
  // directory is not followed and fails the directory test.
  const char* path = target_.relative.empty() ? "" : target_.relative.c_str();
  return ::fstatat(target_.root_fd, path, &out, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(out.st_mode);
}

int DosCopyRun::Copy(const std::string& source_name, const std::string& target_name) {
  if (fast_)
    if (const int rc = CopyByName(source_name, target_name); rc != kTakeTheLongWay) return rc;
  DosPath from = source_.dir, to = target_.dir;
  from.names.push_back(source_name);
  to.names.push_back(target_name);
  return dos_.CopyFile(from, to);
}

// The common case: a regular source file reached without a link, and a
// target name that is free in the target directory's current listing.
int DosCopyRun::CopyByName(const std::string& source_name, const std::string& target_name) {
  DriveTable& drives = dos_.drives_;
  const auto host = source_names_.find(source_name);
  // Until the target has been created nothing has changed on disk, so in any doubt the name can be
  // handed to the long way, which finds the exact error.
  if (host == source_names_.end()) return kTakeTheLongWay;
  struct stat dir_now;
  if (!StatTargetDir(dir_now) || !drives.ListedAsFree(target_.host_dir, dir_now, target_name)) return kTakeTheLongWay;
  const int in = OpenBeneath(source_.root_fd, Below(source_, host->second), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return kTakeTheLongWay;  // a link, or gone: the long way tells which
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return kTakeTheLongWay;
  }
  const std::string host_name = DriveTable::HostNameFor(target_name);
  const std::string target_path = Below(target_, host_name);
  // O_EXCL restricts this path to new files. Replacing a file needs the read-only and same-file
  // checks, which CopyFileOnce makes.
  const int out = OpenBeneath(target_.root_fd, target_path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    // With the listing dropped, the long way sees the new name and treats it as an existing
    // target.
    if (err == EEXIST) drives.Forget(target_.host_dir);  // someone else made the name meanwhile
    return kTakeTheLongWay;
  }
  // Creating the file has changed the directory itself, so its state is read again and stored with
  // the new name. Otherwise the next copy of the run could find the listing out of date.
  if (StatTargetDir(dir_now))
    drives.NoteCreated(target_.host_dir, target_name, host_name, dir_now);
  else
    drives.Forget(target_.host_dir);
  if (!dos_.FillCopy(in, st, out, target_.dir.drive)) {
    // No partial file stays behind; its directory is reached without links.
    const int dfd = target_.relative.empty() ? target_.root_fd
                                             : OpenBeneath(target_.root_fd, target_.relative, O_PATH | O_DIRECTORY);
    if (dfd >= 0) ::unlinkat(dfd, host_name.c_str(), 0);
    // For a copy into the drive root dfd is the shared root descriptor, which the run still needs.
    if (dfd >= 0 && dfd != target_.root_fd) ::close(dfd);
    drives.Forget(target_.host_dir);
    return kDosWriteFault;
  }
  return kDosOk;
}

// The name is looked up in capitals, so case does not matter to the caller, but a variable stored
// with small letters is not found. A missing variable and an empty one look the same.
std::string Dos::GetEnv(std::string_view name) const {
  const auto it = environment_.find(Upper(name));
  return it == environment_.end() ? std::string() : it->second;
}

bool Dos::SaveState(const std::string& host_path) const {
  std::string text;
  text += static_cast<char>('A' + current_drive_);
  text += ":\n";
  for (int d = 0; d < kDosDrives; ++d)
    if (drives_.Mapped(d)) text += DosPath{d, cwd_[d]}.Text() + "\n";
  // Only the state file the parent made is written: never created, never
  // through a link.
  const int fd = ::open(host_path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // The type is checked before anything is written, and a short write counts as failure.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0) ok = false;
  return ok;
}

// Returns false only if the file cannot be opened. Unusable lines are skipped one by one, and what
// they would have set stays as it was.
bool Dos::LoadState(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string text;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // Reading stops once 65536 bytes are reached, which bounds the memory used; the last block may
    // exceed that by up to 4095 bytes.
    char buf[4096];
    ssize_t n;
    while (text.size() < 65536 && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::istringstream in(text);
  std::string line;
  // Stays -1 if the first line is not exactly a capital letter and a colon; the current drive is
  // then kept.
  int drive = -1;
  if (std::getline(in, line) && line.size() == 2 && line[1] == ':' && line[0] >= 'A' && line[0] <= 'Z')
    drive = line[0] - 'A';
  // Every directory is checked again: the file comes from another program.
  while (std::getline(in, line)) {
    const PathParse parse = SplitDosPath(line);
    // Only full paths are accepted, because a relative one would depend on the directory that is
    // about to be replaced.
    if (!parse.has_drive || parse.bad_drive || !parse.absolute) continue;
    DosPath p;
    std::string host;
    if (ResolveDosPath(parse, parse.drive, {}, p) == kDosOk && drives_.ResolveDirectory(p, -1, host) == kDosOk)
      cwd_[p.drive] = p.names;
  }
  // A drive that is no longer ready is not selected.
  if (drive >= 0 && drives_.Ready(drive)) current_drive_ = drive;
  return true;
}

}  // namespace kdv
