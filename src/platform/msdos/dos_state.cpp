#include "platform/msdos/dos_state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/msdos/dos_drives.h"

namespace kdv {
namespace {

bool IsRegularFile(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int DosState::Canonicalize(std::string_view text, DosPath& out, bool last_wildcards) const {
  const PathParse parse = SplitDosPath(text);
  const int drive = parse.has_drive ? parse.drive : current_drive;
  return ResolveDosPath(parse, drive, cwd[drive], out, last_wildcards);
}

bool DosState::Save(int fd, const DriveTable& drives) const {
  if (!IsRegularFile(fd)) return false;
  std::string text;
  text += static_cast<char>('A' + current_drive);
  text += ":\n";
  for (int d = 0; d < kDosDrives; ++d)
    if (drives.Mapped(d)) text += DosPath{d, cwd[d]}.Text() + "\n";
  return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

bool DosState::Load(int fd, DriveTable& drives) {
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
  while (next_line(line)) {
    const PathParse parse = SplitDosPath(line);
    if (!parse.has_drive || parse.bad_drive || !parse.absolute) continue;
    DosPath p;
    std::string host;
    if (ResolveDosPath(parse, parse.drive, {}, p) == kDosOk && FitsDirectoryLimit(p) &&
        drives.ResolveDirectory(p, -1, host) == kDosOk)
      cwd[p.drive] = p.names;
  }
  if (drive >= 0 && drives.Ready(drive)) current_drive = drive;
  return true;
}

}  // namespace kdv
