/*
 * Joins host paths, maps open errors to DOS numbers, and removes, makes and renames entries
 * relative to directory descriptors, answering 0 or -1 as the system calls do.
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

std::string Join(const std::string& dir, const std::string& name) { return dir == "/" ? "/" + name : dir + "/" + name; }

int OpenErrno(int err) { return err == ENOENT ? kDosFileNotFound : kDosAccessDenied; }

int RemoveEntry(const std::string& path, int flags) {
  const auto [dir, name] = SplitHostPath(path);
  const int dfd = OpenWithoutLinks(dir, O_PATH | O_DIRECTORY);
  if (dfd < 0) return -1;
  const int rc = ::unlinkat(dfd, name.c_str(), flags);
  // close may change errno, and the caller needs the reason unlinkat gave.
  const int err = errno;
  ::close(dfd);
  errno = err;
  return rc;
}

int MakeEntryDirectory(const std::string& dir, const std::string& name) {
  const int dfd = OpenWithoutLinks(dir, O_PATH | O_DIRECTORY);
  if (dfd < 0) return -1;
  const int rc = ::mkdirat(dfd, name.c_str(), 0777);
  ::close(dfd);
  return rc;
}

int RenameEntryNoReplace(int from_dir_fd, const std::string& from, int to_dir_fd, const std::string& to) {
  if (::renameat2(from_dir_fd, from.c_str(), to_dir_fd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Other errors, such as EEXIST for a taken name, are real answers and must not reach the
  // fallback.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without that flag: a second link, which never replaces,
  // then the old name goes.
  if (::linkat(from_dir_fd, from.c_str(), to_dir_fd, to.c_str(), 0) != 0) return -1;
  // Linking first means the file has a name at every moment; for a short time it has both.
  return ::unlinkat(from_dir_fd, from.c_str(), 0);
}

}  // namespace kdv
