/*
 * Appends escaped, tab-separated lines to a log that was either opened here or adopted as a
 * descriptor. Open reports failure as text, empty on success. Write returns nothing: it keeps the
 * first failure for Problem and lets the run go on, and without a descriptor it does nothing.
 */
#include "platform/msdos/install_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/cp437.h"

namespace kdv {
namespace {

// Common causes get a German text, the rest the system's own wording.
std::string Reason(int err) {
  switch (err) {
    case ENOENT: return "Verzeichnis nicht gefunden";
    case EACCES: return "keine Berechtigung zum Schreiben";
    case EISDIR: return "ist ein Verzeichnis";
    case ENOSPC: return "kein Platz mehr auf dem Datenträger";
    default: return std::strerror(err);
  }
}

void AppendHex(std::string& out, unsigned char byte) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

}  // namespace

InstallLog::~InstallLog() {
  // An adopted descriptor belongs to whoever handed it over and stays open.
  if (owned_ && fd_ >= 0) ::close(fd_);
}

std::string InstallLog::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return std::string(kLogVariable) + "=" + path + ": " + Reason(errno);
  // Handed to the commands, clear of the descriptors a wrapper script uses.
  if (fd < kHandOverFdBase) {
    // Takes the lowest free number from 10 up: a file opened as 3 becomes 10 if that is free, and
    // 3 is closed.
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kHandOverFdBase);
    ::close(fd);
    if (moved < 0) return std::string(kLogVariable) + "=" + path + ": " + Reason(errno);
    fd = moved;
  }
  fd_ = fd;
  owned_ = true;
  path_ = path;
  return {};
}

std::string InstallLog::Escape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size();) {
    const auto b = static_cast<unsigned char>(field[i]);
    if (b < 0x20 || b == 0x7f) {
      AppendHex(out, b);
      ++i;
      continue;
    }
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t next = i;
    const char32_t cp = DecodeUtf8(field, next);
    // U+FFFD marks a decoding error but can also be real text; it counts as real only when the
    // field holds its own three bytes.
    const bool valid = cp != U'\uFFFD' || field.substr(i, next - i) == "\xEF\xBF\xBD";
    if (valid && next > i) {
      out.append(field.substr(i, next - i));
      i = next;
    } else {
      // Only one byte is escaped before decoding starts again, so a valid character right after a
      // stray byte is kept.
      AppendHex(out, b);
      ++i;
    }
  }
  return out;
}

void InstallLog::Write(std::initializer_list<std::string_view> fields) {
  if (fd_ < 0) return;
  std::string line;
  for (std::string_view f : fields) {
    if (!line.empty()) line += '\t';
    line += Escape(f);
  }
  line += '\n';
  // One write per line: appended whole, also beside a command writing to
  // the same file.
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing is reported as a full disk; the rest of this line is dropped, but
    // later lines are still tried.
    if (n <= 0) {
      if (problem_.empty())
        problem_ =
            std::string(kLogVariable) + (path_.empty() ? "" : "=" + path_) + ": " + Reason(n < 0 ? errno : ENOSPC);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace kdv
