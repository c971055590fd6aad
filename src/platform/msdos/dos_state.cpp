/*
 * Resolves DOS names against the current drive and directories, and carries that state between
 * processes as text in a regular file. Save writes the current drive first, then one full path per
 * mapped drive, then check lines starting with an asterisk. Load takes the lines in that shape and
 * skips one it cannot use, so a bad line costs only its own setting.
 */
#include "platform/msdos/dos_state.h"

#include <fcntl.h>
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

// One check line. The log is a descriptor this process inherited: only one
// above the standard three that is open for writing is taken.
void ReadCheck(const std::string& line, CopyChecks& checks) {
  if (line == "*sync") checks.sync = true;
  if (line == "*verify") checks.verify = true;
  // At most 12 characters leave seven digits after the prefix, so the number stays below 10000000
  // and cannot overflow an int.
  if (line.rfind("*log ", 0) != 0 || line.size() > 12) return;
  int fd = 0;
  for (std::size_t i = 5; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9') return;
    fd = fd * 10 + (line[i] - '0');
  }
  // F_GETFL fails on a number that is not open, which leaves log_fd at -1. A line without digits
  // gives 0 and is refused here too.
  const int mode = fd > 2 ? ::fcntl(fd, F_GETFL) : -1;
  if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY) checks.log_fd = fd;
}

}  // namespace

int DosState::Canonicalize(std::string_view text, DosPath& out, bool last_wildcards) const {
  const PathParse parse = SplitDosPath(text);
  // A name with a drive letter starts from that drive's own directory, not the current drive's.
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
  // The copy checks, on lines no DOS path can begin with.
  if (checks.sync) text += "*sync\n";
  if (checks.verify) text += "*verify\n";
  if (checks.log_fd >= 0) text += "*log " + std::to_string(checks.log_fd) + "\n";
  // Emptied first, so that a shorter text leaves no tail of a longer one. A short write counts as
  // failure.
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
  // "C:" gives 2; anything else leaves -1, and the current drive then stays as it was.
  if (next_line(line) && line.size() == 2 && line[1] == ':' && line[0] >= 'A' && line[0] <= 'Z') drive = line[0] - 'A';
  // Reset first, since a check that is off has no line in the file.
  checks = CopyChecks{};
  while (next_line(line)) {
    if (!line.empty() && line[0] == '*') {
      ReadCheck(line, checks);
      continue;
    }
    const PathParse parse = SplitDosPath(line);
    if (!parse.has_drive || parse.bad_drive || !parse.absolute) continue;
    DosPath p;
    std::string host;
    // The line is absolute, so an empty current directory will do. The host path is not used
    // further; only the result of the lookup counts.
    if (ResolveDosPath(parse, parse.drive, {}, p) == kDosOk && FitsDirectoryLimit(p) &&
        drives.ResolveDirectory(p, -1, host) == kDosOk)
      cwd[p.drive] = p.names;
  }
  if (drive >= 0 && drives.Ready(drive)) current_drive = drive;
  return true;
}

}  // namespace kdv
