#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "platform/msdos/dos.h"

// The state hand-over between the installer and the command interpreter:
// the current drive and each drive's current directory in a small file.
namespace kdv {

bool Dos::SaveState(const std::string& host_path) const {
  std::string text;
  text += static_cast<char>('A' + current_drive_);
  text += ":\n";
  for (int d = 0; d < kDosDrives; ++d)
    if (drives_.Mapped(d)) text += DosPath{d, cwd_[d]}.Text() + "\n";
  // Only the state file the parent made is written: never created, never
  // through a link.
  const int fd = ::open(host_path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool Dos::LoadState(const std::string& host_path) {
  const int fd = ::open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string text;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[4096];
    ssize_t n;
    while (text.size() < 65536 && (n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::istringstream in(text);
  std::string line;
  int drive = -1;
  if (std::getline(in, line) && line.size() == 2 && line[1] == ':' && line[0] >= 'A' && line[0] <= 'Z')
    drive = line[0] - 'A';
  // Every directory is checked again: the file comes from another program.
  while (std::getline(in, line)) {
    const PathParse parse = SplitDosPath(line);
    if (!parse.has_drive || parse.bad_drive || !parse.absolute) continue;
    DosPath p;
    std::string host;
    if (ResolveDosPath(parse, parse.drive, {}, p) == kDosOk && drives_.ResolveDirectory(p, -1, host) == kDosOk)
      cwd_[p.drive] = p.names;
  }
  if (drive >= 0 && drives_.Ready(drive)) current_drive_ = drive;
  return true;
}

}  // namespace kdv
