/*
 * Makes, removes and renames directory entries for the DOS file services, and turns host errors
 * into DOS ones. Removing, making a directory and renaming first open the containing directory,
 * then act on a bare name relative to that descriptor, so a path swapped meanwhile cannot redirect
 * them. The listing notes are told afterwards, with errno kept for the caller.
 * RenameEntryNoReplace works on descriptors its caller opened and leaves closing them and telling
 * the notes to that caller.
 */
#include "platform/msdos/host_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/msdos/dos_drives.h"
#include "platform/msdos/dos_path.h"

namespace kdv {

// The root already ends in a slash: "/" and "A" give "/A", while "/x" and "A" give "/x/A".
std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

int OpenErrno(int err) {
  if (err == ENOENT) return kDosFileNotFound;
  if (err == EMFILE || err == ENFILE) return kDosTooManyFiles;
  return kDosAccessDenied;
}

namespace {

// A new entry was made, or the attempt failed (someone else may have made
// the name): either way the directory's listing hears of it.
void TellMade(ListingNotes& notes, bool made, const std::string& dir, const std::string& dos_name,
              const std::string& host_name) {
  // The notes may make system calls of their own, so errno is put back for the caller.
  const int err = errno;
  if (made)
    notes.Made(dir, dos_name, host_name);
  else
    notes.Changed(dir);
  errno = err;
}

}  // namespace

// The flags go to unlinkat as they are: 0 removes a file or a link itself, AT_REMOVEDIR an empty
// directory.
int RemoveEntry(const std::string& path, int flags, ListingNotes& notes) {
  const auto [dir, name] = SplitHostPath(path);
  const int dfd = OpenWithoutLinks(dir, O_PATH | O_DIRECTORY);
  if (dfd < 0) return -1;
  const int rc = ::unlinkat(dfd, name.c_str(), flags);
  const int err = errno;
  ::close(dfd);
  if (rc == 0) notes.Changed(dir);
  errno = err;
  return rc;
}

int MakeEntryDirectory(const std::string& dir, const std::string& dos_name, const std::string& host_name,
                       ListingNotes& notes) {
  const int dfd = OpenWithoutLinks(dir, O_PATH | O_DIRECTORY);
  const int rc = dfd < 0 ? -1 : ::mkdirat(dfd, host_name.c_str(), 0777);
  if (dfd >= 0) ::close(dfd);
  TellMade(notes, rc == 0, dir, dos_name, host_name);
  return rc;
}

int CreateEntryFile(const std::string& dir, const std::string& dos_name, const std::string& host_name,
                    ListingNotes& notes) {
  // With O_EXCL a name already there fails, even when it is a link that leads nowhere.
  const int fd = OpenWithoutLinks(Join(dir, host_name), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666);
  TellMade(notes, fd >= 0, dir, dos_name, host_name);
  return fd;
}

int RenameEntry(const std::string& from, const std::string& to_dir, const std::string& to_host_name,
                ListingNotes& notes) {
  const auto [from_dir, from_name] = SplitHostPath(from);
  const int from_fd = OpenWithoutLinks(from_dir, O_PATH | O_DIRECTORY);
  const int to_fd = OpenWithoutLinks(to_dir, O_PATH | O_DIRECTORY);
  int rc = -1;
  if (from_fd >= 0 && to_fd >= 0) rc = RenameEntryNoReplace(from_fd, from_name, to_fd, to_host_name);
  const int err = errno;
  if (from_fd >= 0) ::close(from_fd);
  if (to_fd >= 0) ::close(to_fd);
  // Both are told even after a failure, since a name found taken may be one the listing does not
  // know yet.
  notes.Changed(from_dir);
  notes.Changed(to_dir);
  errno = err;
  return rc;
}

int RenameEntryNoReplace(int from_dir_fd, const std::string& from, int to_dir_fd, const std::string& to) {
  if (::renameat2(from_dir_fd, from.c_str(), to_dir_fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two mean the flag or the call is unsupported; others, EEXIST among them, are the
  // final answer.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without that flag: a second link, which never replaces,
  // then the old name goes.
  if (::linkat(from_dir_fd, from.c_str(), to_dir_fd, to.c_str(), 0) != 0) return -1;
  return ::unlinkat(from_dir_fd, from.c_str(), 0);
}

}  // namespace kdv
