#include "platform/msdos/partial_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kdv {
namespace {

// The name is written only while dir_fd is -1, so a handler that sees a
// directory sees a whole name.
std::atomic<int> g_dir_fd{-1};
char g_name[4096];

}  // namespace

void PartialFile::Begin(int dir_fd, const char* name) {
  g_dir_fd.store(-1);
  // A name that does not fit is not kept at all: a cut one could name
  // another file.
  if (std::strlen(name) >= sizeof g_name) return;
  std::strcpy(g_name, name);
  g_dir_fd.store(dir_fd);
}

void PartialFile::End() { g_dir_fd.store(-1); }

void PartialFile::RemoveNow() {
  const int fd = g_dir_fd.exchange(-1);
  if (fd != -1) ::unlinkat(fd, g_name, 0);
}

}  // namespace kdv
