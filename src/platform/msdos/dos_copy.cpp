#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/msdos/dos.h"
#include "platform/msdos/host_entries.h"

// Copying files: one file at a time, and a run of copies between two
// directories that keeps both open.
namespace kdv {

namespace {
// Copies `length` bytes with the fastest means the host offers. Returns the
// bytes copied; errno tells why it stopped short.
std::uint64_t CopyBytes(int in, int out, std::uint64_t length) {
  std::uint64_t done = 0;
  bool range = true, send = true;
  std::vector<char> buf;
  while (done < length) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, 1u << 30));
    ssize_t n = -1;
    if (range) {
      n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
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
      buf.resize(1 << 20);
      n = ::read(in, buf.data(), std::min(chunk, buf.size()));
      if (n > 0) {
        std::size_t w = 0;
        while (w < static_cast<std::size_t>(n)) {
          const ssize_t k = ::write(out, buf.data() + w, static_cast<std::size_t>(n) - w);
          if (k < 0) {
            if (errno == EINTR) continue;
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
  const std::string host = exists ? old.host_path : Join(dir, DriveTable::HostNameFor(target.names.back()));
  const int out =
      OpenWithoutLinks(host, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | (exists ? 0 : O_EXCL), 0666);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    if (err == EEXIST && !retried) {
      // Someone else made the name since the directory was listed.
      drives_.Forget(dir);
      return CopyFileOnce(source, target, true);
    }
    return NotReadyOr(target.drive, kDosAccessDenied);
  }
  if (exists)
    drives_.AddUsed(target.drive, -static_cast<std::int64_t>(old.size));
  else
    drives_.NoteCreated(dir, target.names.back(), DriveTable::HostNameFor(target.names.back()));
  if (!FillCopy(in, st, out, target.drive)) {
    RemoveEntry(host, 0);  // no partial file stays behind
    drives_.Forget(dir);
    return kDosWriteFault;
  }
  return kDosOk;
}

bool Dos::FillCopy(int in, const struct stat& st, int out, int target_drive) {
  const auto length = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t allowed = length;
  if (drives_.drive(target_drive).size) {
    const std::int64_t free = std::max<std::int64_t>(0, drives_.FreeBytes(target_drive));
    allowed = std::min<std::uint64_t>(length, static_cast<std::uint64_t>(free));
  }
  const std::uint64_t copied = CopyBytes(in, out, allowed);
  ::close(in);
  bool ok = copied == length;
  if (ok) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(out, times);
  }
  if (::close(out) != 0) ok = false;
  if (ok) drives_.AddUsed(target_drive, static_cast<std::int64_t>(length));
  return ok;
}

namespace {
constexpr int kTakeTheLongWay = -1;
}  // namespace

DosCopyRun::DosCopyRun(Dos& dos, const DosPath& source_dir, const DosPath& target_dir) : dos_(dos) {
  source_.dir = source_dir;
  target_.dir = target_dir;
  fast_ = OpenSide(source_, nullptr) && OpenSide(target_, &source_);
  if (fast_) {
    source_names_ = dos_.drives_.ListedNames(source_.host_dir);
    dos_.drives_.ListedNames(target_.host_dir);  // a listing to keep current while copying
  }
}

DosCopyRun::~DosCopyRun() {
  for (const Side* side : {&source_, &target_})
    if (side->own_fd) ::close(side->root_fd);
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

std::string DosCopyRun::Below(const Side& side, const std::string& host_name) const {
  return side.relative.empty() ? host_name : side.relative + "/" + host_name;
}

bool DosCopyRun::StatTargetDir(struct stat& out) const {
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
  const int out = OpenBeneath(target_.root_fd, target_path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  if (out < 0) {
    const int err = errno;
    ::close(in);
    if (err == EEXIST) drives.Forget(target_.host_dir);  // someone else made the name meanwhile
    return kTakeTheLongWay;
  }
  if (StatTargetDir(dir_now))
    drives.NoteCreated(target_.host_dir, target_name, host_name, dir_now);
  else
    drives.Forget(target_.host_dir);
  if (!dos_.FillCopy(in, st, out, target_.dir.drive)) {
    // No partial file stays behind; its directory is reached without links.
    const int dfd = target_.relative.empty() ? target_.root_fd
                                             : OpenBeneath(target_.root_fd, target_.relative, O_PATH | O_DIRECTORY);
    if (dfd >= 0) ::unlinkat(dfd, host_name.c_str(), 0);
    if (dfd >= 0 && dfd != target_.root_fd) ::close(dfd);
    drives.Forget(target_.host_dir);
    return kDosWriteFault;
  }
  return kDosOk;
}

}  // namespace kdv
