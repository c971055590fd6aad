#include "platform/msdos/host_entries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace kdv
