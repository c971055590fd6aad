/*
 * Copies files by two routes that end alike: a pending file is begun, filled from the open source,
 * committed and, if a log is open, noted there. One route looks both names up afresh for every
 * file and settles existing targets and refusals. The other serves many copies between two
 * directories, keeps the drive roots open and relies on listings, and hands a file to the first
 * route when its names or directories are not as expected.
 */
#include "platform/msdos/dos_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/base/cp437.h"
#include "platform/msdos/dos.h"
#include "platform/msdos/dos_entries.h"
#include "platform/msdos/dos_state.h"
#include "platform/msdos/host_entries.h"

namespace kdv {

namespace {

// Tells Copy that CopyByName left the file undecided; it never reaches Copy's callers.
constexpr int kTakeTheLongWay = -1;

}  // namespace

WriteChecks DosCopies::FileChecks() const {
  const CopyChecks& c = state_.checks;
  return {c.log_fd >= 0, c.sync, c.verify};
}

int DosCopies::CommitCopy(PendingFile& file, const DosPath& target, std::string_view name) {
  const int rc = file.Commit();
  if (rc != kDosOk || !log_.IsOpen()) return rc;
  std::string dos_path = target.Text();
  if (!name.empty()) dos_path.append(dos_path.back() == '\\' ? "" : "\\").append(name);
  log_.Write({"file", file.Replaced() ? "replaced" : "created", Cp437ToUtf8(dos_path), file.HostPath(),
              std::to_string(file.written()), file.sha256()});
  return rc;
}

int DosCopies::CopyFileOnce(const DosPath& source, const DosPath& target, bool retried) {
  HostEntry src;
  if (const int rc = entries_.Stat(source, src); rc != kDosOk) return rc;
  if (src.is_dir) return kDosAccessDenied;
  if (target.names.empty()) return kDosAccessDenied;
  if (const int rc = entries_.RefuseDevice(target); rc != kDosOk) return rc;
  std::string dir;
  if (const int rc = entries_.ResolveParent(target, dir); rc != kDosOk) return rc;
  HostEntry old;
  const bool exists = drives_.Lookup(target.drive, dir, target.names.back(), old) == kDosOk;
  if (exists) {
    if (old.is_dir || old.read_only) return kDosAccessDenied;
    // Device and inode numbers are compared, not names, so a hard link or a symbolic link to the
    // source counts as the same file.
    struct stat a, b;
    if (stat(src.host_path.c_str(), &a) == 0 && stat(old.host_path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino)
      return kDosAccessDenied;  // a file cannot be copied onto itself
  }
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; the check on the open descriptor
  // then lets only regular files through.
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
  PendingFile file(drives_, FileChecks());
  int rc = file.Begin({target.drive, dir, target.names.back(), host_name,
                       exists ? std::optional<std::uint64_t>(old.size) : std::nullopt});
  if (rc != kDosOk) {
    ::close(in);
    return rc;
  }
  // `in` is closed here on every exit before Fill and on none after it, so Fill has to take it
  // over.
  rc = file.Fill(in, st);
  if (rc == kDosOk) rc = CommitCopy(file, target);
  // Someone else made the name since the directory was listed: once more,
  // from a fresh look.
  if (file.NameTaken() && !retried) return CopyFileOnce(source, target, true);
  return rc;
}

int DosCopies::BeginFile(const DosPath& target, PendingFile& file) {
  // Whatever the caller's file still held is dropped first, even if the new target is then
  // refused.
  file.Discard();
  if (target.names.empty()) return kDosAccessDenied;
  if (HasWildcards(target.names.back())) return kDosFileNotFound;
  if (const int rc = entries_.RefuseDevice(target); rc != kDosOk) return rc;
  PendingTarget where{target.drive, {}, target.names.back(), {}, {}};
  if (const int rc = entries_.ResolveParent(target, where.host_dir); rc != kDosOk) return rc;
  HostEntry old;
  if (drives_.Lookup(target.drive, where.host_dir, target.names.back(), old) == kDosOk) {
    if (old.is_dir || old.read_only) return kDosAccessDenied;
    // An existing entry keeps its host name; a link there is replaced, not
    // written through.
    where.host_name = SplitHostPath(old.entry_path).second;
    where.replaced_size = old.size;
  } else {
    where.host_name = DriveTable::HostNameFor(target.names.back());
  }
  return file.Begin(std::move(where));
}

DosCopyRun::DosCopyRun(Dos& dos, const DosPath& source_dir, const DosPath& target_dir) : dos_(dos) {
  source_.dir = source_dir;
  target_.dir = target_dir;
  // The source comes first because the target may borrow its root descriptor. If either side
  // cannot be opened, every Copy takes the long way.
  fast_ = OpenSide(source_, nullptr) && OpenSide(target_, &source_);
  if (!fast_) return;
  DriveTable& drives = dos_.drives();
  source_names_ = drives.ListedInOrder(source_.host_dir);
  drives.KeepListing(target_.host_dir);  // a listing to keep current while copying
}

DosCopyRun::~DosCopyRun() {
  for (const Side* side : {&source_, &target_})
    if (side->own_fd) ::close(side->root_fd);
}

// When the target is the root itself, this returns the shared root descriptor, which the caller
// must not close; otherwise a new one.
int DosCopyRun::OpenTargetDir() const {
  return target_.relative.empty() ? target_.root_fd
                                  : OpenBeneath(target_.root_fd, target_.relative, O_PATH | O_DIRECTORY);
}

// With A.TXT, B.DOC, C.TXT listed, asking for A.TXT and then C.TXT moves next_source_ to 1 and
// then 3. A request for B.DOC now finds nothing ahead, so the index is built, and from then on it
// alone is used.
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

bool DosCopyRun::OpenSide(Side& side, const Side* other) {
  DriveTable& drives = dos_.drives();
  const int d = side.dir.drive;
  if (drives.ResolveDirectory(side.dir, -1, side.host_dir) != kDosOk || !drives.Inside(d, side.host_dir)) return false;
  const std::string& root = drives.drive(d).root;
  // For root /data/C the path /data/C/WQZ7 is cut at 8 and gives WQZ7; root / is itself the
  // separator, so /usr is cut at 1.
  side.relative = side.host_dir == root ? std::string() : side.host_dir.substr(root == "/" ? 1 : root.size() + 1);
  // own_fd stays false for a borrowed descriptor, so the destructor closes a shared root only
  // once.
  if (other != nullptr && other->dir.drive == d) {
    side.root_fd = other->root_fd;
    return side.root_fd >= 0;
  }
  side.root_fd = OpenWithoutLinks(root, O_PATH | O_DIRECTORY);
  side.own_fd = side.root_fd >= 0;
  return side.own_fd;
}

const std::string& DosCopyRun::SourcePath(const std::string& host_name) {
  // The result refers either to `host_name` or to a buffer that the next call overwrites, so it
  // must be used before then.
  if (source_.relative.empty()) return host_name;
  source_path_.assign(source_.relative).append("/").append(host_name);
  return source_path_;
}

bool DosCopyRun::StatTargetDir(struct stat& out) const {
  // With AT_EMPTY_PATH an empty path means the root descriptor itself. AT_SYMLINK_NOFOLLOW makes a
  // link in last place fail the directory test.
  const char* path = target_.relative.empty() ? "" : target_.relative.c_str();
  return ::fstatat(target_.root_fd, path, &out, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(out.st_mode);
}

int DosCopyRun::Copy(const std::string& source_name, const std::string& target_name) {
  if (fast_) {
    const int rc = CopyByName(source_name, target_name);
    if (rc != kTakeTheLongWay) return rc;
  }
  DosPath from = source_.dir, to = target_.dir;
  from.names.push_back(source_name);
  to.names.push_back(target_name);
  return dos_.CopyFile(from, to);
}

// The common case: a regular source file reached without a link, and a
// target name that is free in the target directory's current listing.
int DosCopyRun::CopyByName(const std::string& source_name, const std::string& target_name) {
  DriveTable& drives = dos_.drives();
  const std::string* source_host = SourceHostName(source_name);
  if (source_host == nullptr) return kTakeTheLongWay;
  struct stat dir_now;
  if (!StatTargetDir(dir_now) || !drives.ListedAsFree(target_.host_dir, dir_now, target_name)) return kTakeTheLongWay;
  const int in = OpenBeneath(source_.root_fd, SourcePath(*source_host), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (in < 0) return kTakeTheLongWay;  // a link, or gone: the long way tells which
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return kTakeTheLongWay;
  }
  // The target directory is reached without links, every time: one swapped
  // in meanwhile leads nowhere.
  const int dir_fd = OpenTargetDir();
  if (dir_fd < 0) {
    ::close(in);
    return kTakeTheLongWay;
  }
  PendingFile file(drives, dos_.copies().FileChecks());
  // The last argument tells whether dir_fd was opened for this file alone; the root descriptor has
  // to stay open for the next copies.
  int rc = file.Begin({target_.dir.drive, target_.host_dir, target_name, DriveTable::HostNameFor(target_name), {}},
                      dir_fd, dir_fd != target_.root_fd);
  if (rc != kDosOk) {
    ::close(in);
    return rc;
  }
  rc = file.Fill(in, st);
  if (rc == kDosOk) rc = dos_.copies().CommitCopy(file, target_.dir, target_name);
  // If the name was taken meanwhile, CopyFile starts over from the source and replaces the entry
  // or refuses it. Other errors from here are final.
  return file.NameTaken() ? kTakeTheLongWay : rc;
}

}  // namespace kdv
