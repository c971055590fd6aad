#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/msdos/dos.h"
#include "platform/msdos/host_entries.h"
#include "platform/msdos/partial_file.h"

// Copying files: one file at a time, and a run of copies between two
// directories that keeps both open.
namespace kdv {

namespace {

constexpr int kTakeTheLongWay = -1;
// The copy functions hand the data over in pieces of this size at most, so
// that no single call runs for long.
constexpr std::size_t kCopyChunk = 8u << 20;

// Copies `length` bytes with the fastest means the host offers. Returns 0,
// or the DOS error that stopped it: 100 when the source could not be read
// (or ended early), 101 when the target could not be written.
int CopyBytes(int in, int out, std::uint64_t length) {
  std::uint64_t done = 0;
  bool range = true, send = true;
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

std::string Dos::TemporaryName() {
  // The process number once: a name taken anyway (a forked copy of this
  // process) is only a retry for the exclusive create.
  static const std::string prefix = ".kdv-" + std::to_string(::getpid()) + "-";
  return prefix + std::to_string(++temporaries_made_) + ".tmp";
}

int Dos::CopyFileOnce(const DosPath& source, const DosPath& target, bool retried) {
  HostEntry src;
  if (const int rc = Stat(source, src); rc != kDosOk) return rc;
  if (src.is_dir) return kDosAccessDenied;
  if (target.names.empty()) return kDosAccessDenied;
  if (const int rc = RefuseDevice(target); rc != kDosOk) return rc;
  std::string dir;
  if (const int rc = ResolveParent(target, dir); rc != kDosOk) return rc;
  HostEntry old;
  const bool exists = drives_.Lookup(target.drive, dir, target.names.back(), old) == kDosOk;
  if (exists) {
    if (old.is_dir || old.read_only) return kDosAccessDenied;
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
  // The entry itself is replaced, a link to a file included: nothing is
  // ever written through it.
  const std::string host_name =
      exists ? SplitHostPath(old.entry_path).second : DriveTable::HostNameFor(target.names.back());
  const int dir_fd = OpenWithoutLinks(dir, O_PATH | O_DIRECTORY);
  if (dir_fd < 0) {
    ::close(in);
    return NotReadyOr(target.drive, kDosPathNotFound);
  }
  const int rc =
      WriteBeside(dir_fd, host_name, in, st, target.drive, exists ? static_cast<std::int64_t>(old.size) : -1);
  ::close(dir_fd);
  if (rc == kTakeTheLongWay && !retried) {
    // Someone else made the name since the directory was listed.
    drives_.Forget(dir);
    return CopyFileOnce(source, target, true);
  }
  if (rc != kDosOk) {
    drives_.Forget(dir);
    return rc == kTakeTheLongWay ? kDosAccessDenied : rc;
  }
  if (exists)
    drives_.Forget(dir);
  else
    drives_.NoteCreated(dir, target.names.back(), host_name);
  return kDosOk;
}

namespace {
constexpr int kNoUnnamedFiles = -2;
}  // namespace

int Dos::WriteUnnamed(int dir_fd, const std::string& host_name, int in, const struct stat& st, int target_drive) {
  // The name is given through the descriptor's entry in /proc; without it an
  // unnamed file could never be named.
  static const bool has_proc = ::access("/proc/self/fd", X_OK) == 0;
  if (!has_proc) return kNoUnnamedFiles;
  const int out = ::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (out < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return kNoUnnamedFiles;
    ::close(in);  // answered here, as WriteBeside closes it on every answer
    return NotReadyOr(target_drive, kDosAccessDenied);
  }
  int rc = FillOpenCopy(in, st, out, target_drive);
  bool named = false;
  if (rc == kDosOk) {
    // Fails when someone else made the name since the directory was looked
    // at. Naming the descriptor itself needs a privilege; its /proc entry
    // does not.
    int linked =
        link_by_descriptor_ ? ::linkat(out, "", dir_fd, host_name.c_str(), AT_EMPTY_PATH) : (errno = ENOENT, -1);
    if (linked != 0 && errno != EEXIST) {
      link_by_descriptor_ = false;  // not privileged: the /proc entry from now on
      const std::string self = "/proc/self/fd/" + std::to_string(out);
      linked = ::linkat(AT_FDCWD, self.c_str(), dir_fd, host_name.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (linked == 0)
      named = true;
    else
      rc = errno == EEXIST ? kTakeTheLongWay : NotReadyOr(target_drive, kDosAccessDenied);
  }
  if (::close(out) != 0 && rc == kDosOk) rc = kDosWriteFault;
  if (rc != kDosOk && named) ::unlinkat(dir_fd, host_name.c_str(), 0);  // a late write fault: the name goes again
  if (rc == kDosOk) drives_.AddUsed(target_drive, static_cast<std::int64_t>(st.st_size));
  return rc;
}

int Dos::WriteBeside(int dir_fd, const std::string& host_name, int in, const struct stat& st, int target_drive,
                     std::int64_t replaced_size) {
  if (replaced_size < 0) {
    const int rc = WriteUnnamed(dir_fd, host_name, in, st, target_drive);
    if (rc != kNoUnnamedFiles) return rc;
  }
  std::string temp;
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    temp = TemporaryName();
    PartialFile::Begin(dir_fd, temp.c_str());
    out = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    PartialFile::End();
    ::close(in);
    return NotReadyOr(target_drive, kDosAccessDenied);
  }
  // A file that is replaced keeps its permissions, as it did when written over.
  struct stat was;
  if (replaced_size >= 0 && ::fstatat(dir_fd, host_name.c_str(), &was, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(was.st_mode))
    ::fchmod(out, was.st_mode & 07777);
  int rc = FillCopy(in, st, out, target_drive);
  if (rc == kDosOk) {
    // A new name must still be free (someone else may have made it since
    // the directory was looked at); an old one is replaced in one step.
    const unsigned flags = replaced_size < 0 ? RENAME_NOREPLACE : 0;
    int renamed = ::renameat2(dir_fd, temp.c_str(), dir_fd, host_name.c_str(), flags);
    if (renamed != 0 && errno == EINVAL && flags != 0) {
      // A file system without the no-replace rename: a last look instead.
      struct stat taken;
      renamed = ::fstatat(dir_fd, host_name.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0
                    ? (errno = EEXIST, -1)
                    : ::renameat(dir_fd, temp.c_str(), dir_fd, host_name.c_str());
    }
    if (renamed != 0) rc = errno == EEXIST ? kTakeTheLongWay : kDosAccessDenied;
  }
  if (rc == kDosOk) {
    PartialFile::End();
    drives_.AddUsed(target_drive, static_cast<std::int64_t>(st.st_size) - std::max<std::int64_t>(0, replaced_size));
    return kDosOk;
  }
  // Nothing half-written stays; what was there before is untouched.
  ::unlinkat(dir_fd, temp.c_str(), 0);
  PartialFile::End();
  return rc;
}

int Dos::FillCopy(int in, const struct stat& st, int out, int target_drive) {
  int rc = FillOpenCopy(in, st, out, target_drive);
  if (::close(out) != 0 && rc == kDosOk) rc = kDosWriteFault;
  return rc;
}

int Dos::FillOpenCopy(int in, const struct stat& st, int out, int target_drive) {
  const auto length = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t allowed = length;
  // On a sized drive the new content must fit beside what is there now,
  // the file it replaces included, as on a real disk.
  if (drives_.drive(target_drive).size) {
    const std::int64_t free = std::max<std::int64_t>(0, drives_.FreeBytes(target_drive));
    allowed = std::min<std::uint64_t>(length, static_cast<std::uint64_t>(free));
  }
  int rc = CopyBytes(in, out, allowed);
  ::close(in);
  if (rc == kDosOk && allowed < length) rc = kDosWriteFault;
  if (rc == kDosOk) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(out, times);
  }
  return rc;
}

DosCopyRun::DosCopyRun(Dos& dos, const DosPath& source_dir, const DosPath& target_dir, bool watch) : dos_(dos) {
  source_.dir = source_dir;
  target_.dir = target_dir;
  fast_ = OpenSide(source_, nullptr) && OpenSide(target_, &source_);
  if (!fast_) return;
  DriveTable& drives = dos_.drives_;
  source_names_ = drives.ListedInOrder(source_.host_dir);
  // The watch begins before the target is listed: whatever changes after the
  // listing is reported. While watching, the names there now and the
  // kernel's word on every change after stand for a listing kept current.
  if (watch) StartWatching();
  if (watch_ && !drives.TakeDosNames(target_.host_dir, target_dev_, target_ino_, target_names_)) watch_.reset();
  if (!watch_) drives.KeepListing(target_.host_dir);  // a listing to keep current while copying
}

DosCopyRun::~DosCopyRun() {
  for (const Side* side : {&source_, &target_})
    if (side->own_fd) ::close(side->root_fd);
}

int DosCopyRun::OpenTargetDir() const {
  return target_.relative.empty() ? target_.root_fd
                                  : OpenBeneath(target_.root_fd, target_.relative, O_PATH | O_DIRECTORY);
}

const std::string* DosCopyRun::SourceHostName(const std::string& dos_name) {
  // Forward from the last one found: a pattern's files come in listing
  // order, with the others between them.
  for (std::size_t i = next_source_; source_index_.empty() && i < source_names_.size(); ++i)
    if (source_names_[i].first == dos_name) {
      next_source_ = i + 1;
      return &source_names_[i].second;
    }
  if (source_index_.empty())
    for (std::size_t i = 0; i < source_names_.size(); ++i) source_index_.emplace(source_names_[i].first, i);
  const auto it = source_index_.find(dos_name);
  return it == source_index_.end() ? nullptr : &source_names_[it->second].second;
}

void DosCopyRun::StartWatching() {
  const int dir_fd = OpenTargetDir();
  struct stat st;
  if (dir_fd >= 0 && ::fstat(dir_fd, &st) == 0) {
    watch_.emplace(dir_fd);
    target_dev_ = st.st_dev;
    target_ino_ = st.st_ino;
    if (!watch_->Watching()) watch_.reset();
  }
  if (dir_fd >= 0 && dir_fd != target_.root_fd) ::close(dir_fd);
}

void DosCopyRun::StopWatching() {
  if (!watch_) return;
  // From here on the looks at the directory take over, from a fresh listing.
  watch_.reset();
  target_names_.clear();
  made_.clear();
  dos_.drives_.Forget(target_.host_dir);
}

bool DosCopyRun::OpenSide(Side& side, const Side* other) {
  DriveTable& drives = dos_.drives_;
  const int d = side.dir.drive;
  if (drives.ResolveDirectory(side.dir, -1, side.host_dir) != kDosOk || !drives.Inside(d, side.host_dir)) return false;
  const std::string& root = drives.drive(d).root;
  side.relative = side.host_dir == root ? std::string() : side.host_dir.substr(root == "/" ? 1 : root.size() + 1);
  if (other != nullptr && other->dir.drive == d) {
    side.root_fd = other->root_fd;
    return side.root_fd >= 0;
  }
  side.root_fd = OpenWithoutLinks(root, O_PATH | O_DIRECTORY);
  side.own_fd = side.root_fd >= 0;
  return side.own_fd;
}

const std::string& DosCopyRun::SourcePath(const std::string& host_name) {
  if (source_.relative.empty()) return host_name;
  source_path_.assign(source_.relative).append("/").append(host_name);
  return source_path_;
}

bool DosCopyRun::StatTargetDir(struct stat& out) const {
  const char* path = target_.relative.empty() ? "" : target_.relative.c_str();
  return ::fstatat(target_.root_fd, path, &out, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(out.st_mode);
}

int DosCopyRun::Copy(const std::string& source_name, const std::string& target_name) {
  if (fast_) {
    const int rc = CopyByName(source_name, target_name);
    if (rc != kTakeTheLongWay) return rc;
    StopWatching();  // the long way makes names the watch does not expect
  }
  DosPath from = source_.dir, to = target_.dir;
  from.names.push_back(source_name);
  to.names.push_back(target_name);
  return dos_.CopyFile(from, to);
}

// The common case: a regular source file reached without a link, and a
// target name that is free in the target directory's current listing.
int DosCopyRun::CopyByName(const std::string& source_name, const std::string& target_name) {
  DriveTable& drives = dos_.drives_;
  const std::string* source_host = SourceHostName(source_name);
  if (source_host == nullptr) return kTakeTheLongWay;
  struct stat dir_now;
  if (watch_) {
    // Nothing but this run's own files since the start: a name not there
    // then is free, or was made by this run, which the kernel refuses below.
    if (!watch_->OnlyOwn(made_) || target_names_.count(target_name) != 0) return kTakeTheLongWay;
    made_.clear();
  } else if (!StatTargetDir(dir_now) || !drives.ListedAsFree(target_.host_dir, dir_now, target_name)) {
    return kTakeTheLongWay;
  }
  const int in = OpenBeneath(source_.root_fd, SourcePath(*source_host), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return kTakeTheLongWay;  // a link, or gone: the long way tells which
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return kTakeTheLongWay;
  }
  // The target directory is reached without links, every time: one swapped
  // in meanwhile leads nowhere. While watching, it must be the very
  // directory watched.
  const int dir_fd = OpenTargetDir();
  struct stat reached;
  if (dir_fd < 0 ||
      (watch_ && dir_fd != target_.root_fd &&
       (::fstat(dir_fd, &reached) != 0 || reached.st_dev != target_dev_ || reached.st_ino != target_ino_))) {
    if (dir_fd >= 0 && dir_fd != target_.root_fd) ::close(dir_fd);
    ::close(in);
    return kTakeTheLongWay;
  }
  const std::string host_name = DriveTable::HostNameFor(target_name);
  const int rc = dos_.WriteBeside(dir_fd, host_name, in, st, target_.dir.drive, -1);
  if (dir_fd != target_.root_fd) ::close(dir_fd);
  if (watch_ && rc == kDosOk) {
    made_ = host_name;
  } else if (!watch_ && rc == kDosOk && StatTargetDir(dir_now)) {
    drives.NoteCreated(target_.host_dir, target_name, host_name, dir_now);
  } else {
    StopWatching();
    drives.Forget(target_.host_dir);  // someone else may have made the name meanwhile
  }
  return rc;
}

}  // namespace kdv
