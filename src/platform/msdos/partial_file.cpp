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
char g_name[256];

}  // namespace

void PartialFile::Begin(int dir_fd, const char* name) {
  g_dir_fd.store(-1);
  std::strncpy(g_name, name, sizeof g_name - 1);
  g_name[sizeof g_name - 1] = '\0';
  g_dir_fd.store(dir_fd);
}

void PartialFile::End() { g_dir_fd.store(-1); }

void PartialFile::RemoveNow() {
  const int fd = g_dir_fd.exchange(-1);
  if (fd != -1) ::unlinkat(fd, g_name, 0);
}

}  // namespace kdv
