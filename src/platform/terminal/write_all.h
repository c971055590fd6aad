#pragma once
// Writing all of a byte string to the terminal's descriptor, through
// interrupted and partial writes. Allocates nothing and keeps no state, so
// the signal handlers use it too. Gives up quietly on an error: a terminal
// that is gone cannot be told so.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace kdv {

inline void WriteAll(int fd, const char* bytes, std::size_t len) {
  while (len > 0) {
    const ssize_t n = write(fd, bytes, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    len -= static_cast<std::size_t>(n);
  }
}

inline void WriteAll(int fd, std::string_view bytes) { WriteAll(fd, bytes.data(), bytes.size()); }

}  // namespace kdv
