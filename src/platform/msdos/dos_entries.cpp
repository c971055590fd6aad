/*
 * Carries out DOS file and directory calls on host directories and answers each with a DOS error
 * code. A name is first made canonical against the DOS state, then the drive table resolves its
 * parent to a host directory and looks up the last component there. Changes to the host go through
 * the entry helpers, which are handed the drive table along with the names. Since the host can
 * change between lookup and use, opens refuse links and the opened descriptor is checked again
 * before it becomes a DOS file.
 */
#include "platform/msdos/dos_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/msdos/dos_state.h"
#include "platform/msdos/host_entries.h"

namespace kdv {
namespace {

constexpr int kDosRemoveCurrentDir = 16;
constexpr int kDosInvalidAccess = 12;

}  // namespace

// Asks the host about the drive only after a failure, so success costs no extra look. An error on
// a drive whose root has vanished becomes "drive not ready".
int DosEntries::NotReadyOr(int drive, int error) const {
  return error == kDosOk || drives_.Ready(drive) ? error : kDosDriveNotReady;
}

// For A\B\F.TXT the count is 2, so A and B are resolved and F.TXT is left to the caller. A single
// name gives count 0, the drive's root.
int DosEntries::ResolveParent(const DosPath& path, std::string& host_dir) {
  return drives_.ResolveDirectory(path, static_cast<int>(path.names.size()) - 1, host_dir);
}

// A device name is refused in whatever directory it is given, but the parent is resolved first, so
// a missing directory reports its own error instead of access denied.
int DosEntries::RefuseDevice(const DosPath& path) {
  if (path.names.empty() || !IsDeviceName(path.names.back())) return kDosOk;
  std::string dir;
  const int rc = ResolveParent(path, dir);
  return rc == kDosOk ? kDosAccessDenied : rc;
}

int DosEntries::Stat(const DosPath& path, HostEntry& out) {
  std::string dir;
  if (path.names.empty()) {
    if (const int rc = drives_.ResolveDirectory(path, 0, dir); rc != kDosOk) return rc;
    // Resolving zero names never touches the host, so a vanished root has to be noticed here.
    if (!drives_.Ready(path.drive)) return kDosDriveNotReady;
    // The root has no name to look up, so its entry is built by hand; size, time and entry_path
    // stay at their defaults.
    out = HostEntry{};
    out.host_path = dir;
    out.is_dir = true;
    return kDosOk;
  }
  if (const int rc = ResolveParent(path, dir); rc != kDosOk) return rc;
  return NotReadyOr(path.drive, drives_.Lookup(path.drive, dir, path.names.back(), out));
}

int DosEntries::Stat(std::string_view name, DosDirEntry& out) {
  DosPath p;
  if (const int rc = state_.Canonicalize(name, p); rc != kDosOk) return rc;
  HostEntry e;
  if (const int rc = Stat(p, e); rc != kDosOk) return rc;
  out = DosDirEntry{p.names.empty() ? std::string() : p.names.back(), e.is_dir, e.read_only, e.size, e.mtime.tv_sec};
  return kDosOk;
}

// Makes `file` the handle of an open host fd, which must be a regular file;
// anything else is closed again and answered with `not_regular`.
int DosEntries::AdoptRegularFile(int fd, int mode, int drive, int not_regular, DosFile& file) {
  // The type is taken from the descriptor, not the path, so the file tested is the one that will
  // be used.
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return not_regular;
  }
  file = DosFile(fd, mode, drive, &drives_);
  return kDosOk;
}

int DosEntries::OpenResolved(const DosPath& p, int mode, DosFile& file) {
  if (mode < kAccessRead || mode > kAccessReadWrite) return kDosInvalidAccess;
  if (p.names.empty()) return kDosAccessDenied;
  if (const int rc = RefuseDevice(p); rc != kDosOk) return rc;
  HostEntry e;
  if (const int rc = Stat(p, e); rc != kDosOk) return rc;
  if (e.is_dir) return kDosAccessDenied;
  // The flag reflects the owner-write bit alone, so writing is refused even where the host would
  // allow this process to write.
  if (mode != kAccessRead && e.read_only) return kDosAccessDenied;
  const int flags = (mode == kAccessRead ? O_RDONLY : mode == kAccessWrite ? O_WRONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK;
  // host_path already has an inside link replaced by its target, so refusing links here still lets
  // such an entry open.
  const int fd = OpenWithoutLinks(e.host_path, flags);
  if (fd < 0) return OpenErrno(errno);
  // O_NONBLOCK only kept a swapped-in pipe from blocking the open; it does
  // nothing for the regular file this must be.
  return AdoptRegularFile(fd, mode, p.drive, kDosFileNotFound, file);
}

int DosEntries::Open(std::string_view name, int mode, DosFile& file) {
  DosPath p;
  if (const int rc = state_.Canonicalize(name, p); rc != kDosOk) return rc;
  return OpenResolved(p, mode, file);
}

int DosEntries::Create(std::string_view name, DosFile& file) {
  DosPath p;
  if (const int rc = state_.Canonicalize(name, p); rc != kDosOk) return rc;
  if (p.names.empty()) return kDosAccessDenied;
  if (const int rc = RefuseDevice(p); rc != kDosOk) return rc;
  std::string dir;
  if (const int rc = ResolveParent(p, dir); rc != kDosOk) return rc;
  HostEntry e;
  int fd = -1;
  if (drives_.Lookup(p.drive, dir, p.names.back(), e) == kDosOk) {
    if (e.is_dir || e.read_only) return kDosAccessDenied;
    fd = OpenWithoutLinks(e.host_path, O_RDWR | O_TRUNC | O_NOCTTY | O_NONBLOCK);
    // Truncation gave back the old contents, so the size seen at lookup leaves the drive's usage.
    // This does nothing until that usage has been measured.
    if (fd >= 0) drives_.AddUsed(p.drive, -static_cast<std::int64_t>(e.size));
  } else {
    fd = CreateEntryFile(dir, p.names.back(), DriveTable::HostNameFor(p.names.back()), drives_);
  }
  if (fd < 0) return NotReadyOr(p.drive, kDosAccessDenied);
  return AdoptRegularFile(fd, kAccessReadWrite, p.drive, kDosAccessDenied, file);
}

int DosEntries::Delete(std::string_view name) {
  DosPath p;
  if (const int rc = state_.Canonicalize(name, p); rc != kDosOk) return rc;
  if (const int rc = RefuseDevice(p); rc != kDosOk) return rc;
  HostEntry e;
  if (const int rc = Stat(p, e); rc != kDosOk) return rc;
  // A path naming only the root also ends here, since Stat reports it as a directory.
  if (e.is_dir || e.read_only) return kDosAccessDenied;
  // A link inside the drive is removed itself, never its target.
  if (RemoveEntry(e.entry_path, 0, drives_) != 0) return OpenErrno(errno);
  drives_.AddUsed(p.drive, -static_cast<std::int64_t>(e.size));
  return kDosOk;
}

int DosEntries::MakeDirectory(std::string_view name) {
  DosPath p;
  // Whatever is wrong with the name, the caller sees "path not found"; RemoveDirectory does the
  // same.
  if (const int rc = state_.Canonicalize(name, p); rc != kDosOk) return kDosPathNotFound;
  if (p.names.empty() || !FitsDirectoryLimit(p)) return kDosAccessDenied;
  if (const int rc = RefuseDevice(p); rc != kDosOk) return rc;
  std::string dir;
  if (const int rc = ResolveParent(p, dir); rc != kDosOk) return rc;
  HostEntry e;
  if (drives_.Lookup(p.drive, dir, p.names.back(), e) == kDosOk) return kDosAccessDenied;
  if (MakeEntryDirectory(dir, p.names.back(), DriveTable::HostNameFor(p.names.back()), drives_) != 0)
    return NotReadyOr(p.drive, kDosAccessDenied);
  return kDosOk;
}

int DosEntries::RemoveDirectory(std::string_view name) {
  DosPath p;
  if (const int rc = state_.Canonicalize(name, p); rc != kDosOk) return kDosPathNotFound;
  if (p.names.empty()) return kDosAccessDenied;
  HostEntry e;
  if (IsDeviceName(p.names.back()) || Stat(p, e) != kDosOk || !e.is_dir) return kDosPathNotFound;
  // The current directory and those above it cannot be removed. With A\B\C current, A\B matches as
  // a prefix and is refused, while A\B\C\D is longer and passes. The size test must come first,
  // because std::equal reads as many names from cwd as the path has.
  const auto& cwd = state_.cwd[p.drive];
  if (cwd.size() >= p.names.size() && std::equal(p.names.begin(), p.names.end(), cwd.begin()))
    return kDosRemoveCurrentDir;
  // Never remove through a link: the entry itself must be the directory.
  struct stat st;
  if (lstat(e.entry_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if (RemoveEntry(e.entry_path, AT_REMOVEDIR, drives_) != 0) return kDosAccessDenied;
  return kDosOk;
}

int DosEntries::Find(std::string_view pattern, std::vector<DosDirEntry>& out, DosPath& dir, bool dir_style,
                     bool kinds_only) {
  out.clear();
  DosPath p;
  if (const int rc = state_.Canonicalize(pattern, p, true); rc != kDosOk) return rc;
  // Stands when the path names only a root, which then lists everything.
  std::string form = PatternForm("*.*");
  if (!p.names.empty()) {
    form = PatternForm(p.names.back(), dir_style);
    // The last name has become the pattern; what remains is the directory, resolved whole by the
    // count of -1.
    p.names.pop_back();
  }
  std::string host;
  if (const int rc = drives_.ResolveDirectory(p, -1, host); rc != kDosOk) return rc;
  // List returns nothing for a directory it cannot read, so without this test a vanished drive
  // would look like an empty one. No match is still success, with an empty result.
  if (!drives_.Ready(p.drive)) return kDosDriveNotReady;
  dir = p;
  const auto matches = [&form](const std::string& dos_name) { return MatchesPattern(dos_name, form); };
  const std::vector<HostEntry> entries = drives_.List(p.drive, host, matches, kinds_only);
  out.reserve(entries.size());
  for (const HostEntry& e : entries)
    out.push_back(DosDirEntry{e.dos_name, e.is_dir, e.read_only, e.size, e.mtime.tv_sec});
  return kDosOk;
}

int DosEntries::Rename(const DosPath& from, const DosPath& to) {
  if (from.names.empty() || to.names.empty() || from.drive != to.drive) return kDosFileNotFound;
  if (const int rc = RefuseDevice(from); rc != kDosOk) return kDosFileNotFound;
  HostEntry e;
  if (const int rc = Stat(from, e); rc != kDosOk) return rc;
  if (e.is_dir) return kDosFileNotFound;  // REN renames files only
  if (const int rc = RefuseDevice(to); rc != kDosOk) return rc;
  std::string dir;
  if (const int rc = ResolveParent(to, dir); rc != kDosOk) return rc;
  HostEntry taken;
  // The lookup goes by DOS name, so it also catches a name in use as another file's alias:
  // LONGFI~1.TXT is refused while it stands for longfilename.txt, though no host file is spelled
  // that way.
  if (drives_.Lookup(to.drive, dir, to.names.back(), taken) == kDosOk) return kDosAccessDenied;
  // The entry itself is renamed (a link stays a link), never onto a name
  // that appeared meanwhile.
  if (RenameEntry(e.entry_path, dir, DriveTable::HostNameFor(to.names.back()), drives_) != 0)
    return NotReadyOr(to.drive, errno == EEXIST ? kDosAccessDenied : OpenErrno(errno));
  return kDosOk;
}

}  // namespace kdv
