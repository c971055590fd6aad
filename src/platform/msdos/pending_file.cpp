#include "platform/msdos/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/msdos/dos_drives.h"
#include "platform/msdos/host_entries.h"

namespace kdv {
namespace {

constexpr int kNoUnnamedFiles = -2;
// The copy hands the data over in pieces of this size at most, so that no
// single call runs for long.
constexpr std::size_t kCopyChunk = 8u << 20;
constexpr const char* kTemporaryPrefix = ".kdv-";
constexpr const char* kTemporarySuffix = ".tmp";

// The one hidden temporary being written, for the signal handlers. Its name
// is written only while the directory is -1, so a handler that sees a
// directory sees a whole name. Process-wide by necessity: a signal handler
// can reach nothing else.
std::atomic<int> g_partial_dir{-1};
char g_partial_name[256];

void NotePartial(int dir_fd, const std::string& name) {
  g_partial_dir.store(-1);
  // A name that does not fit is not kept at all: a cut one could name
  // another file.
  if (name.size() >= sizeof g_partial_name) return;
  std::memcpy(g_partial_name, name.c_str(), name.size() + 1);
  g_partial_dir.store(dir_fd);
}

void EndPartial() { g_partial_dir.store(-1); }

// A new hidden name: .kdv-<pid>-<n>.tmp. The process number is taken at
// every call, so a forked copy of this process names its own; a name taken
// anyway is only a retry for the exclusive create.
std::string TemporaryName() {
  static std::atomic<unsigned> made{0};
  return kTemporaryPrefix + std::to_string(::getpid()) + "-" + std::to_string(++made) + kTemporarySuffix;
}

// The process number a hidden temporary's name carries, or 0 when the name
// is not one of ours.
pid_t TemporaryOwner(const char* name) {
  const std::size_t prefix = std::strlen(kTemporaryPrefix), suffix = std::strlen(kTemporarySuffix);
  const std::size_t n = std::strlen(name);
  if (n <= prefix + suffix || std::strncmp(name, kTemporaryPrefix, prefix) != 0 ||
      std::strcmp(name + n - suffix, kTemporarySuffix) != 0)
    return 0;
  long long pid = 0;
  std::size_t i = prefix;
  for (; i < n - suffix && name[i] >= '0' && name[i] <= '9' && pid <= INT_MAX; ++i) pid = pid * 10 + (name[i] - '0');
  if (i == prefix || name[i] != '-' || pid <= 0 || pid > INT_MAX) return 0;
  std::size_t digits = 0;
  for (++i; i < n - suffix; ++i, ++digits)
    if (name[i] < '0' || name[i] > '9') return 0;
  return digits > 0 ? static_cast<pid_t>(pid) : 0;
}

std::string ExeOf(const std::string& proc) {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink((proc + "/exe").c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Whether process `pid` may still be writing its temporaries: it runs and
// is (or may be: not ours to look at) one of this program's processes.
bool MayStillWrite(pid_t pid) {
  if (pid == ::getpid()) return true;
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string exe = ExeOf(proc);
  if (exe.empty()) return true;  // not readable: not ours to judge
  if (exe == ExeOf("/proc/self")) return true;
  char comm[32] = {};
  if (FILE* f = std::fopen((proc + "/comm").c_str(), "re")) {
    if (std::fgets(comm, sizeof comm, f) == nullptr) comm[0] = '\0';
    std::fclose(f);
  }
  // The installer and its command interpreter are both this program.
  return std::strncmp(comm, "kormeldavinte", 13) == 0;
}

// Copies `length` bytes with the fastest means the host offers, or, when
// the bytes are to be hashed on their way, through a buffer. Returns 0, or
// the DOS error that stopped it: 100 when the source could not be read (or
// ended early), 101 when the target could not be written.
int CopyBytes(int in, int out, std::uint64_t length, Sha256* hash) {
  std::uint64_t done = 0;
  bool range = hash == nullptr, send = hash == nullptr;
  std::vector<char> buf;
  while (done < length) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kCopyChunk));
    ssize_t n = -1;
    if (range || send) {
      n = range ? ::copy_file_range(in, nullptr, out, nullptr, chunk, 0) : ::sendfile(out, in, nullptr, chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) return kDosWriteFault;
      if (n <= 0) {
        // Not offered here, or an error the fast way cannot place: the plain
        // reads and writes below go on from where it stopped and tell which
        // side failed.
        range = send = false;
        continue;
      }
    } else {
      buf.resize(std::min<std::size_t>(kCopyChunk, 1 << 20));
      n = ::read(in, buf.data(), std::min(chunk, buf.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return kDosReadFault;  // a read error, or the source ended early
      if (hash != nullptr) hash->Update(buf.data(), static_cast<std::size_t>(n));
      for (std::size_t w = 0; w < static_cast<std::size_t>(n);) {
        const ssize_t k = ::write(out, buf.data() + w, static_cast<std::size_t>(n) - w);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return kDosWriteFault;
        w += static_cast<std::size_t>(k);
      }
    }
    done += static_cast<std::uint64_t>(n);
  }
  return kDosOk;
}

}  // namespace

int SweepStaleTemporaries(int dir_fd) {
  const int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    const pid_t owner = e->d_name[0] == '.' ? TemporaryOwner(e->d_name) : 0;
    if (owner != 0 && !MayStillWrite(owner)) stale.emplace_back(e->d_name);
  }
  int removed = 0;
  for (const std::string& name : stale) {
    // Only a regular file, never a link or a directory that looks like one.
    struct stat st;
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0)
      ++removed;
  }
  ::closedir(dir);
  return removed;
}

int PendingFile::NotReadyOr(int error) const {
  return error == kDosOk || drives_.Ready(target_.drive) ? error : kDosDriveNotReady;
}

int PendingFile::Begin(PendingTarget target, int dir_fd, bool own_dir_fd) {
  Discard();
  target_ = std::move(target);
  if (dir_fd < 0) {
    dir_fd = OpenWithoutLinks(target_.host_dir, O_PATH | O_DIRECTORY);
    own_dir_fd = true;
    if (dir_fd < 0) return NotReadyOr(kDosPathNotFound);
  }
  dir_fd_ = dir_fd;
  own_dir_fd_ = own_dir_fd;
  name_taken_ = false;
  written_ = 0;
  counted_ = 0;
  sha256_.clear();
  hash_.reset();
  if (checks_.hash || checks_.verify) hash_.emplace();
  if (drives_.FirstWriteInto(target_.host_dir)) SweepStaleTemporaries(dir_fd_);
  int rc = target_.replaced_size ? kNoUnnamedFiles : OpenUnnamed();
  if (rc == kNoUnnamedFiles) rc = OpenHidden();
  if (rc != kDosOk) Close();
  return rc;
}

int PendingFile::OpenUnnamed() {
  // The name is given through the descriptor's entry in /proc; without it an
  // unnamed file could never be named.
  static const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
  if (!has_proc) return kNoUnnamedFiles;
  fd_ = ::openat(dir_fd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    unnamed_ = true;
    return kDosOk;
  }
  if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kNoUnnamedFiles;
  return NotReadyOr(kDosAccessDenied);
}

int PendingFile::OpenHidden() {
  unnamed_ = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = TemporaryName();
    NotePartial(dir_fd_, temp_);  // a signal from here on removes it
    fd_ = ::openat(dir_fd_, temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd_ >= 0) return kDosOk;
    if (errno != EEXIST) break;
  }
  EndPartial();
  temp_.clear();
  return NotReadyOr(kDosAccessDenied);
}

int PendingFile::Fill(int in, const struct stat& st) {
  if (fd_ < 0) {
    ::close(in);
    return kDosNotOpen;
  }
  const auto length = static_cast<std::uint64_t>(st.st_size);
  // On a sized drive the new content must fit beside what is there now, the
  // file it replaces included, as on a real disk.
  const std::uint64_t allowed = drives_.Fits(target_.drive, length);
  int rc = CopyBytes(in, fd_, allowed, hash_ ? &*hash_ : nullptr);
  ::close(in);
  if (rc == kDosOk && allowed < length) rc = kDosWriteFault;
  if (rc != kDosOk) return rc;
  written_ += allowed;
  counted_ += static_cast<std::int64_t>(allowed);
  drives_.AddUsed(target_.drive, static_cast<std::int64_t>(allowed));
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  ::futimens(fd_, times);
  return kDosOk;
}

int PendingFile::Write(std::string_view bytes) {
  if (fd_ < 0) return kDosNotOpen;
  const std::uint64_t allowed = drives_.Fits(target_.drive, bytes.size());
  std::uint64_t done = 0;
  int rc = kDosOk;
  while (done < allowed) {
    const ssize_t n = ::write(fd_, bytes.data() + done, static_cast<std::size_t>(allowed - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      rc = kDosWriteFault;
      break;
    }
    done += static_cast<std::uint64_t>(n);
  }
  if (hash_) hash_->Update(bytes.data(), static_cast<std::size_t>(done));
  written_ += done;
  counted_ += static_cast<std::int64_t>(done);
  drives_.AddUsed(target_.drive, static_cast<std::int64_t>(done));
  return rc == kDosOk && allowed < bytes.size() ? kDosWriteFault : rc;
}

int PendingFile::NameUnnamed() {
  // Fails when someone else made the name since the directory was looked
  // at. Naming the descriptor itself needs a privilege; its /proc entry
  // does not.
  static bool link_by_descriptor = true;
  const char* name = target_.host_name.c_str();
  int linked = link_by_descriptor ? ::linkat(fd_, "", dir_fd_, name, AT_EMPTY_PATH) : (errno = ENOENT, -1);
  if (linked != 0 && errno != EEXIST) {
    link_by_descriptor = false;  // not privileged: the /proc entry from now on
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    linked = ::linkat(AT_FDCWD, self.c_str(), dir_fd_, name, AT_SYMLINK_FOLLOW);
  }
  if (linked != 0) {
    name_taken_ = errno == EEXIST;
    return NotReadyOr(kDosAccessDenied);
  }
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) {
    ::unlinkat(dir_fd_, name, 0);  // a late write fault: the name goes again
    return kDosWriteFault;
  }
  return kDosOk;
}

int PendingFile::RenameHidden() {
  const int closed = ::close(fd_);
  fd_ = -1;
  if (closed != 0) return kDosWriteFault;
  // A new name must still be free (someone else may have made it since the
  // directory was looked at); an old entry is replaced in one step, itself
  // (a link there is replaced, never written through).
  const int renamed = target_.replaced_size ? ::renameat(dir_fd_, temp_.c_str(), dir_fd_, target_.host_name.c_str())
                                            : RenameEntryNoReplace(dir_fd_, temp_, dir_fd_, target_.host_name);
  if (renamed != 0) {
    name_taken_ = errno == EEXIST;
    return NotReadyOr(kDosAccessDenied);
  }
  EndPartial();
  temp_.clear();
  return kDosOk;
}

// The checks asked for, before the content gets its name.
int PendingFile::Check() {
  if (hash_) sha256_ = hash_->FinishHex();
  // A file that replaces another is on the medium before the old one goes:
  // a power cut never leaves the name with neither. New files wait for the
  // one sync of their directory's file system after the copy (far cheaper
  // than one per file); a verified one must be clean to be dropped.
  if (((checks_.sync && target_.replaced_size) || checks_.verify) && ::fsync(fd_) != 0) return kDosWriteFault;
  if (!checks_.verify) return kDosOk;
  // Out of the page cache first (the content is clean after the sync), so
  // that what is read back comes from the medium.
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
  Sha256 back;
  std::vector<char> buf(1 << 20);
  std::uint64_t read_back = 0;
  for (;;) {
    const ssize_t n = ::pread(fd_, buf.data(), buf.size(), static_cast<off_t>(read_back));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return kDosReadFault;
    if (n == 0) break;
    back.Update(buf.data(), static_cast<std::size_t>(n));
    read_back += static_cast<std::uint64_t>(n);
  }
  return read_back == written_ && back.FinishHex() == sha256_ ? kDosOk : kDosDataError;
}

int PendingFile::Commit() {
  if (fd_ < 0) return kDosNotOpen;
  if (const int rc = Check(); rc != kDosOk) {
    Discard();
    return rc;
  }
  // A file that is replaced keeps its permissions, as it did when written over.
  struct stat was;
  if (target_.replaced_size && ::fstatat(dir_fd_, target_.host_name.c_str(), &was, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(was.st_mode))
    ::fchmod(fd_, was.st_mode & 07777);
  const int rc = unnamed_ ? NameUnnamed() : RenameHidden();
  if (rc != kDosOk) {
    Discard();
    return rc;
  }
  if (target_.replaced_size) {
    drives_.AddUsed(target_.drive, -static_cast<std::int64_t>(*target_.replaced_size));
    drives_.Changed(target_.host_dir);
  } else {
    drives_.Made(target_.host_dir, target_.dos_name, target_.host_name);
  }
  counted_ = 0;
  Close();
  return kDosOk;
}

void PendingFile::Discard() {
  if (dir_fd_ < 0) return;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // Nothing half-written stays; what was there before is untouched.
  if (!temp_.empty()) ::unlinkat(dir_fd_, temp_.c_str(), 0);
  EndPartial();
  temp_.clear();
  if (counted_ != 0) drives_.AddUsed(target_.drive, -counted_);
  counted_ = 0;
  // Someone else may have made the name meanwhile, and a hidden name came
  // and went: the directory's listing is looked at anew.
  drives_.Changed(target_.host_dir);
  Close();
}

void PendingFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (own_dir_fd_ && dir_fd_ >= 0) ::close(dir_fd_);
  dir_fd_ = -1;
  own_dir_fd_ = false;
}

void PendingFile::RemoveNow() {
  const int fd = g_partial_dir.exchange(-1);
  if (fd != -1) ::unlinkat(fd, g_partial_name, 0);
}

}  // namespace kdv
