/*
 * Turns DOS file and directory requests into host calls and answers with DOS error codes. A name
 * is canonicalized, its parent resolved to a host directory and its last name looked up there, and
 * only then is the host touched. The drive table is shared by these requests: a change to a
 * directory is noted in its cached listing or drops that listing, and freed bytes are taken off
 * the drive's usage. DosReplacement builds a file under a temporary name beside its target: Begin,
 * then Write as often as needed, then Commit to rename it into place or Discard to remove it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/msdos/dos.h"
#include "platform/msdos/host_entries.h"
#include "platform/msdos/partial_file.h"

// The DOS's directory entries: finding, opening, creating and removing files
// and directories.
namespace kdv {
namespace {

constexpr int kDosRemoveCurrentDir = 16;
constexpr int kDosInvalidAccess = 12;

}  // namespace

// Resolves all but the last name: for \A\B\C the count is 2, giving the directory of \A\B. A root
// path makes the count -1, which means all names, so the root itself comes back.
int Dos::ResolveParent(const DosPath& path, std::string& host_dir) {
  return drives_.ResolveDirectory(path, static_cast<int>(path.names.size()) - 1, host_dir);
}

// kDosOk means "no device, carry on". A device name is denied only if its directory exists; in a
// missing directory the path error wins.
int Dos::RefuseDevice(const DosPath& path) {
  if (path.names.empty() || !IsDeviceName(path.names.back())) return kDosOk;
  std::string dir;
  const int rc = ResolveParent(path, dir);
  return rc == kDosOk ? kDosAccessDenied : rc;
}

int Dos::Stat(const DosPath& path, HostEntry& out) {
  std::string dir;
  if (path.names.empty()) {
    if (const int rc = drives_.ResolveDirectory(path, 0, dir); rc != kDosOk) return rc;
    // ResolveDirectory does not test the root, so without this check a vanished root would be
    // reported as an existing directory.
    if (!drives_.Ready(path.drive)) return kDosDriveNotReady;
    // The root has no entry in a parent to look up, so one is made up: DOS name and entry_path
    // stay empty, size and time 0.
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
  out = DosDirEntry{p.names.empty() ? std::string() : p.names.back(), e.is_dir, e.read_only, e.size, e.mtime.tv_sec};
  return kDosOk;
}

// Makes `file` the handle of an open host fd, which must be a regular file;
// anything else is closed again and answered with `not_regular`.
int Dos::AdoptRegularFile(int fd, int mode, int drive, int not_regular, DosFile& file) {
  struct stat st;
  // Asked of the descriptor, not the path, so the answer holds for the very file that was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_regular;
  }
  file = DosFile();
  file.fd_ = fd;
  file.mode_ = mode;
  file.drive_ = drive;
  file.dos_ = this;
  return kDosOk;
}

int Dos::OpenResolved(const DosPath& p, int mode, DosFile& file) {
  if (mode < kAccessRead || mode > kAccessReadWrite) return kDosInvalidAccess;
  if (p.names.empty()) return kDosAccessDenied;
  if (const int rc = RefuseDevice(p); rc != kDosOk) return rc;
  HostEntry e;
  if (const int rc = Stat(p, e); rc != kDosOk) return rc;
  if (e.is_dir) return kDosAccessDenied;
  // Refused here because the host might still allow it, for instance to a superuser, whom a
  // missing write permission does not stop.
  if (mode != kAccessRead && e.read_only) return kDosAccessDenied;
  const int flags = (mode == kAccessRead ? O_RDONLY : mode == kAccessWrite ? O_WRONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK;
  // This takes host_path, where links are already resolved; entry_path could be a link itself, and
  // the open would fail on it.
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

int Dos::Create(std::string_view name, DosFile& file) {
  DosPath p;
  if (const int rc = Canonicalize(name, p); rc != kDosOk) return rc;
  if (p.names.empty()) return kDosAccessDenied;
  if (const int rc = RefuseDevice(p); rc != kDosOk) return rc;
  std::string dir;
  if (const int rc = ResolveParent(p, dir); rc != kDosOk) return rc;
  HostEntry e;
  int fd = -1;
  if (drives_.Lookup(p.drive, dir, p.names.back(), e) == kDosOk) {
    if (e.is_dir || e.read_only) return kDosAccessDenied;
    fd = OpenWithoutLinks(e.host_path, O_RDWR | O_TRUNC | O_NOCTTY | O_NONBLOCK);
    // O_TRUNC has emptied the file, so its former size leaves the usage: a 5000-byte file adds
    // -5000.
    if (fd >= 0) drives_.AddUsed(p.drive, -static_cast<std::int64_t>(e.size));
  } else {
    const std::string host_name = DriveTable::HostNameFor(p.names.back());
    // O_EXCL matters because Lookup sees only what DOS shows: a host entry hidden from DOS may
    // hold this name, and it must not be opened or followed.
    fd = OpenWithoutLinks(Join(dir, host_name), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    // A failed creation may mean that the listing is out of date, so it is dropped and the next
    // lookup lists the directory afresh.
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
  if (const int rc = RefuseDevice(p); rc != kDosOk) return rc;
  HostEntry e;
  if (const int rc = Stat(p, e); rc != kDosOk) return rc;
  // This also stops the root: it has no names, so RefuseDevice lets it pass, but Stat reports it
  // as a directory.
  if (e.is_dir || e.read_only) return kDosAccessDenied;
  // A link inside the drive is removed itself, never its target.
  const std::string host = e.entry_path;
  if (RemoveEntry(host, 0) != 0) return OpenErrno(errno);
  drives_.Forget(host.substr(0, host.rfind('/')));
  drives_.AddUsed(p.drive, -static_cast<std::int64_t>(e.size));
  return kDosOk;
}

int Dos::MakeDirectory(std::string_view name) {
  DosPath p;
  if (const int rc = Canonicalize(name, p); rc != kDosOk) return kDosPathNotFound;
  if (p.names.empty() || !FitsDirectoryLimit(p)) return kDosAccessDenied;
  if (const int rc = RefuseDevice(p); rc != kDosOk) return rc;
  std::string dir;
  if (const int rc = ResolveParent(p, dir); rc != kDosOk) return rc;
  HostEntry e;
  // A file blocks the name as much as a directory does, and so does an entry that bears it only as
  // an alias.
  if (drives_.Lookup(p.drive, dir, p.names.back(), e) == kDosOk) return kDosAccessDenied;
  const std::string host_name = DriveTable::HostNameFor(p.names.back());
  if (MakeEntryDirectory(dir, host_name) != 0) {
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
  // The order counts: e is filled only once Stat has succeeded. A device, a missing entry and a
  // plain file all get the same answer.
  if (IsDeviceName(p.names.back()) || Stat(p, e) != kDosOk || !e.is_dir) return kDosPathNotFound;
  const auto& cwd = cwd_[p.drive];
  // Refuses the drive's current directory and every directory above it. With A\B\C current,
  // removing A\B is refused (3 >= 2 and both names match), while A\B\C\D is not (3 < 4). The size
  // test must come first, or std::equal would read past the end of cwd.
  if (cwd.size() >= p.names.size() && std::equal(p.names.begin(), p.names.end(), cwd.begin()))
    return kDosRemoveCurrentDir;
  // Never remove through a link: the entry itself must be the directory.
  struct stat st;
  if (lstat(e.entry_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (RemoveEntry(e.entry_path, AT_REMOVEDIR) != 0) return kDosAccessDenied;
  drives_.Forget(e.entry_path.substr(0, e.entry_path.rfind('/')));
  return kDosOk;
}

int Dos::Find(std::string_view pattern, std::vector<DosDirEntry>& out, DosPath& dir, bool dir_style, bool kinds_only) {
  out.clear();
  DosPath p;
  if (const int rc = Canonicalize(pattern, p, true); rc != kDosOk) return rc;
  // Used when the path is a bare root, which has no last name to serve as the pattern.
  std::string form = PatternForm("*.*");
  if (!p.names.empty()) {
    form = PatternForm(p.names.back(), dir_style);
    // The last name is taken as the pattern even if it names a directory: \A\B looks for B in \A
    // and does not list B. What remains in p is the directory to search.
    p.names.pop_back();
  }
  std::string host;
  if (const int rc = drives_.ResolveDirectory(p, -1, host); rc != kDosOk) return rc;
  if (!drives_.Ready(p.drive)) return kDosDriveNotReady;
  dir = p;
  const auto matches = [&form](const std::string& dos_name) { return MatchesPattern(dos_name, form); };
  const std::vector<HostEntry> entries = drives_.List(p.drive, host, matches, kinds_only);
  out.reserve(entries.size());
  for (const HostEntry& e : entries)
    out.push_back(DosDirEntry{e.dos_name, e.is_dir, e.read_only, e.size, e.mtime.tv_sec});
  // No match is no error here: the caller gets kDosOk with an empty list.
  return kDosOk;
}

int Dos::Rename(const DosPath& from, const DosPath& to) {
  if (from.names.empty() || to.names.empty() || from.drive != to.drive) return kDosFileNotFound;
  if (const int rc = RefuseDevice(from); rc != kDosOk) return kDosFileNotFound;
  HostEntry e;
  if (const int rc = Stat(from, e); rc != kDosOk) return rc;
  if (e.is_dir) return kDosFileNotFound;  // REN renames files only
  if (const int rc = RefuseDevice(to); rc != kDosOk) return rc;
  std::string dir;
  if (const int rc = ResolveParent(to, dir); rc != kDosOk) return rc;
  HostEntry taken;
  // Any holder of the new name blocks the rename, the source included, so renaming a file to its
  // own name is denied.
  if (drives_.Lookup(to.drive, dir, to.names.back(), taken) == kDosOk) return kDosAccessDenied;
  // The entry itself is renamed (a link stays a link), never onto a name
  // that appeared meanwhile.
  const std::string host_name = DriveTable::HostNameFor(to.names.back());
  const auto [from_dir, from_name] = SplitHostPath(e.entry_path);
  // Both directories are pinned by descriptors and the rename uses names relative to them, so a
  // link swapped into either path afterwards cannot redirect it.
  const int from_fd = OpenWithoutLinks(from_dir, O_PATH | O_DIRECTORY);
  const int to_fd = OpenWithoutLinks(dir, O_PATH | O_DIRECTORY);
  int rc = -1;
  if (from_fd >= 0 && to_fd >= 0) rc = RenameEntryNoReplace(from_fd, from_name, to_fd, host_name);
  // Kept before the closes and Forget calls below, which may overwrite errno.
  const int err = errno;
  if (from_fd >= 0) ::close(from_fd);
  if (to_fd >= 0) ::close(to_fd);
  drives_.Forget(from_dir);
  drives_.Forget(dir);
  if (rc != 0) return NotReadyOr(to.drive, err == EEXIST ? kDosAccessDenied : OpenErrno(err));
  return kDosOk;
}

int DosReplacement::Begin(const DosPath& target) {
  Discard();
  DriveTable& drives = dos_.drives_;
  if (target.names.empty()) return kDosAccessDenied;
  if (HasWildcards(target.names.back())) return kDosFileNotFound;
  if (const int rc = dos_.RefuseDevice(target); rc != kDosOk) return rc;
  std::string dir;
  if (const int rc = dos_.ResolveParent(target, dir); rc != kDosOk) return rc;
  HostEntry old;
  if (drives.Lookup(target.drive, dir, target.names.back(), old) == kDosOk && (old.is_dir || old.read_only))
    return kDosAccessDenied;
  // A hidden name: no DOS listing shows it while it is being written.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Placed in the target's own directory so that Commit can rename it: a rename cannot cross
    // file systems.
    const std::string temp = Join(dir, dos_.TemporaryName());
    PartialFile::Begin(AT_FDCWD, temp.c_str());  // a signal from here on removes it
    const int fd = OpenWithoutLinks(temp, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    // Only a taken name is worth another attempt with a new one; other errors end the loop.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      PartialFile::End();
      return dos_.NotReadyOr(target.drive, kDosAccessDenied);
    }
    if (const int rc = dos_.AdoptRegularFile(fd, kAccessReadWrite, target.drive, kDosAccessDenied, file_);
        rc != kDosOk) {
      ::unlink(temp.c_str());
      PartialFile::End();
      return rc;
    }
    // Set only on success. A non-empty temp_ marks a replacement in progress, which Commit and
    // Discard test.
    target_ = target;
    dir_ = dir;
    temp_ = temp;
    written_ = 0;
    return kDosOk;
  }
  return kDosAccessDenied;
}

int DosReplacement::Write(std::string_view bytes) {
  const int rc = file_.Write(bytes.data(), bytes.size());
  if (rc == kDosOk) written_ += bytes.size();
  return rc;
}

// Until the rename has succeeded, each failure after the first check leaves temp_ set, so Discard
// can still remove the temporary file.
int DosReplacement::Commit() {
  if (temp_.empty()) return kDosNotOpen;
  DriveTable& drives = dos_.drives_;
  // Closed before the rename, so that an error reported only at closing leaves the old file in
  // place.
  if (file_.Close() != kDosOk) return kDosWriteFault;
  // Looked up again because the entry may have appeared, gone or become read-only since Begin.
  HostEntry old;
  const bool exists = drives.Lookup(target_.drive, dir_, target_.names.back(), old) == kDosOk;
  if (exists && (old.is_dir || old.read_only)) return kDosAccessDenied;
  // An existing entry keeps its host name; a link there is replaced, not
  // written through. A new name never replaces a host entry DOS does not
  // show (a link out of the drive, say).
  const std::string final_path = exists ? old.entry_path : Join(dir_, DriveTable::HostNameFor(target_.names.back()));
  const int rc = exists ? ::rename(temp_.c_str(), final_path.c_str())
                        : RenameEntryNoReplace(AT_FDCWD, temp_, AT_FDCWD, final_path);
  if (rc != 0) return dos_.NotReadyOr(target_.drive, kDosAccessDenied);
  // Ended only after the rename; earlier, a signal in between would leave the temporary file
  // behind.
  PartialFile::End();
  temp_.clear();
  if (exists) drives.AddUsed(target_.drive, -static_cast<std::int64_t>(old.size));
  drives.Forget(dir_);
  return kDosOk;
}

void DosReplacement::Discard() {
  if (temp_.empty()) return;
  struct stat st;
  // The size must be read before the file is closed and removed. After a failed Commit the handle
  // may already be closed, so the path is asked instead.
  const bool sized = file_.IsOpen() ? ::fstat(file_.fd(), &st) == 0 : ::lstat(temp_.c_str(), &st) == 0;
  static_cast<void>(file_.Close());  // the temporary file goes anyway
  // Usage shrinks only if the file really went and st was filled: 3000 bytes on disk add -3000.
  if (RemoveEntry(temp_, 0) == 0 && sized) dos_.drives_.AddUsed(target_.drive, -static_cast<std::int64_t>(st.st_size));
  PartialFile::End();
  temp_.clear();
}

}  // namespace kdv
