#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/msdos/dos.h"

// The state hand-over between the installer and the command interpreter:
// the current drive and each drive's current directory in a small file
// that the parent made and the child inherited by its descriptor.
namespace kdv {
namespace {

bool IsRegularFile(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool Dos::SaveState(int fd) const {
  // Only a regular file is written: never a terminal, a pipe or a device
  // that a wrong descriptor number might name.
  if (!IsRegularFile(fd)) return false;
  std::string text;
  text += static_cast<char>('A' + current_drive_);
  text += ":\n";
  for (int d = 0; d < kDosDrives; ++d)
    if (drives_.Mapped(d)) text += DosPath{d, cwd_[d]}.Text() + "\n";
  return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

bool Dos::LoadState(int fd) {
  if (!IsRegularFile(fd)) return false;
  std::string text;
  char buf[4096];
  ssize_t n;
  while (text.size() < 65536 && (n = ::pread(fd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0)
    text.append(buf, static_cast<std::size_t>(n));
  // Line by line; a last line without its line feed counts too.
  std::size_t pos = 0;
  const auto next_line = [&](std::string& line) {
    if (pos >= text.size()) return false;
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    line.assign(text, pos, end - pos);
    pos = end + 1;
    return true;
  };
  std::string line;
  int drive = -1;
  if (next_line(line) && line.size() == 2 && line[1] == ':' && line[0] >= 'A' && line[0] <= 'Z') drive = line[0] - 'A';
  // Every directory is checked again: the file comes from another program.
  while (next_line(line)) {
    const PathParse parse = SplitDosPath(line);
    if (!parse.has_drive || parse.bad_drive || !parse.absolute) continue;
    DosPath p;
    std::string host;
    if (ResolveDosPath(parse, parse.drive, {}, p) == kDosOk && FitsDirectoryLimit(p) &&
        drives_.ResolveDirectory(p, -1, host) == kDosOk)
      cwd_[p.drive] = p.names;
  }
  if (drive >= 0 && drives_.Ready(drive)) current_drive_ = drive;
  return true;
}

}  // namespace kdv
