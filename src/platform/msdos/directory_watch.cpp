#include "platform/msdos/directory_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace kdv {

namespace {

// File systems whose every change passes through this kernel.
bool AllChangesAreLocal(int dir_fd) {
  struct statfs fs;
  if (::fstatfs(dir_fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlay
      return true;
    default: return false;
  }
}

constexpr std::uint32_t kEntryChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

}  // namespace

DirectoryWatch::DirectoryWatch(int dir_fd) {
  if (dir_fd < 0 || !AllChangesAreLocal(dir_fd)) return;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return;
  // The descriptor's own entry names exactly the directory it holds, however
  // it was reached; a link swapped into its path since is not followed.
  const std::string self = "/proc/self/fd/" + std::to_string(dir_fd);
  if (::inotify_add_watch(fd_, self.c_str(), kEntryChanges | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

DirectoryWatch::~DirectoryWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool DirectoryWatch::OnlyOwn(const std::string& own_made) {
  if (fd_ < 0) return false;
  bool own_seen = own_made.empty();
  alignas(inotify_event) char buf[4096];
  while (!changed_) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      changed_ = true;  // the reports cannot be read: nothing is known
      break;
    }
    for (ssize_t at = 0; at < n && !changed_;) {
      inotify_event ev;
      std::memcpy(&ev, buf + at, sizeof ev);
      const char* name = buf + at + sizeof ev;
      at += static_cast<ssize_t>(sizeof ev + ev.len);
      if (ev.len > 0 && name[0] == '.') continue;  // hidden: in no listing
      if (ev.len > 0 && !own_seen && (ev.mask & (IN_CREATE | IN_MOVED_TO)) != 0 && own_made == name) {
        own_seen = true;
        continue;
      }
      // Any other entry, the directory itself, a lost report, the watch gone.
      changed_ = true;
    }
    // A read hands over every report that fits: with room for one more left,
    // there was none.
    if (static_cast<std::size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buf) break;
  }
  if (!own_seen) changed_ = true;
  return !changed_;
}

}  // namespace kdv
