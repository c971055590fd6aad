#include "platform/msdos/durable.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/msdos/dos.h"

namespace kdv {
namespace {

struct DirFd {
  int fd;
  explicit DirFd(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~DirFd() {
    if (fd >= 0) ::close(fd);
  }
  DirFd(const DirFd&) = delete;
  DirFd& operator=(const DirFd&) = delete;
};

}  // namespace

int SyncDirectory(Dos& dos, std::string_view dos_dir) {
  DosPath path;
  if (const int rc = dos.Canonicalize(dos_dir, path); rc != kDosOk) return rc;
  std::string host_dir;
  if (const int rc = dos.drives().ResolveDirectory(path, -1, host_dir); rc != kDosOk) return rc;
  const DirFd dir(host_dir);
  if (dir.fd < 0) return kDosPathNotFound;
  if (::syncfs(dir.fd) != 0 || ::fsync(dir.fd) != 0) return kDosWriteFault;
  // The parent holds the entry of the directory itself; a drive's root has
  // none of its own to sync.
  if (!path.names.empty()) {
    const DirFd parent(host_dir + "/..");
    if (parent.fd < 0 || ::fsync(parent.fd) != 0) return kDosWriteFault;
  }
  return kDosOk;
}

}  // namespace kdv
