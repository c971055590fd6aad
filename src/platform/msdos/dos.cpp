/*
 * Boots the emulated DOS from environment variables, then answers for drives, current directories
 * and variables. Start copies the environment, builds the drive table from it, chooses the current
 * drive and directory, and writes the table back into the environment, so each step needs the ones
 * before it. The later calls work on that same table, state and environment. Start-up problems
 * come back as a line of text, later ones as DOS error codes, an empty text or -1.
 */
#include "platform/msdos/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/base/cp437.h"
#include "platform/msdos/open_file_limit.h"
#include "platform/msdos/orphans.h"

extern char** environ;

namespace kdv {
namespace {

constexpr int kDosInvalidDrive = 15;

// Takes decimal digits only, so "10M" or a sign fails. The limit of 19 digits keeps the sum from
// overflowing: 9999999999999999999 is still below 2^64, about 1.8 * 10^19. `out` is written only
// on success.
bool ParseSize(const std::string& text, std::uint64_t& out) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  out = v;
  return true;
}

// Why a drive variable's directory cannot be a drive, empty when it can.
std::string DriveDirectoryProblem(const std::string& var, const std::string& root) {
  struct stat st;
  if (stat(root.c_str(), &st) != 0)
    return var + "=" + root + ": " + (errno == ENOENT ? "Verzeichnis nicht gefunden" : std::strerror(errno));
  if (!S_ISDIR(st.st_mode)) return var + "=" + root + ": kein Verzeichnis";
  return {};
}

// The default C: below XDG_DATA_HOME (an absolute one: the XDG rules say to
// ignore a relative one) or ~/.local/share, created when missing. Empty
// `problem` when it is there.
std::string DefaultDriveC(const std::string& xdg_data_home, const std::string& home, std::string& problem) {
  std::string base = xdg_data_home;
  if (base.empty() || base[0] != '/') base = home.empty() ? std::string() : home + "/.local/share";
  if (base.empty()) {
    problem = "Laufwerk C: hat kein Verzeichnis: HOME ist nicht gesetzt; bitte KORMELDAVINTE_DRIVE_C setzen.";
    return {};
  }
  std::string c = base + "/kormeldavinte/C";
  std::error_code ec;
  std::filesystem::create_directories(c, ec);
  // `ec` only adds detail to the message; whether the directory is there afterwards decides. The
  // path is returned even when `problem` is set, and MapDrives still maps it when the start is
  // optional.
  if (!std::filesystem::is_directory(c))
    problem = "Laufwerk C: " + c + " lässt sich nicht anlegen" + (ec ? ": " + ec.message() : std::string()) +
              "; bitte KORMELDAVINTE_DRIVE_C setzen.";
  return c;
}

}  // namespace

Environment Dos::HostEnvironment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string entry(*e);
    // The first '=' splits, so "A=b=c" gives A the value "b=c". Of two entries with the same name,
    // emplace keeps the first.
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    env.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  return env;
}

std::string Dos::HostWorkingDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

std::string Dos::FindInterpreter() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  const std::string exe(buf, static_cast<std::size_t>(n));
  const std::string dir = exe.substr(0, exe.rfind('/'));
  // Beside the installer (build tree, installed bin/), or one level up for
  // programs that live in a subfolder of the build tree.
  for (const std::string& candidate :
       {dir + "/" + kInterpreterName, dir + "/../" + kInterpreterName, dir + "/../bin/" + kInterpreterName}) {
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      char real[PATH_MAX];
      // The first match wins. realpath removes the ".." of the later candidates, so COMSPEC gets a
      // plain absolute path.
      if (realpath(candidate.c_str(), real) != nullptr) return real;
    }
  }
  return {};
}

std::string Dos::Start(const Environment& environment, const std::string& start_directory, bool start_is_optional) {
  if (std::string problem = OpenFileLimitProblem(); !problem.empty()) return problem;
  AdoptOrphans();
  environment_ = environment;
  if (std::string problem = MapDrives(start_is_optional); !problem.empty()) return problem;
  if (std::string problem = PlaceStart(start_directory, start_is_optional); !problem.empty()) return problem;
  ExportDrives();
  if (environment_.find("COMSPEC") == environment_.end()) {
    const std::string interpreter = FindInterpreter();
    if (!interpreter.empty()) environment_["COMSPEC"] = interpreter;
  }
  return {};
}

std::string Dos::MapDrives(bool start_is_optional) {
  auto get = [&](const std::string& key) -> std::string {
    const auto it = environment_.find(key);
    return it == environment_.end() ? std::string() : it->second;
  };
  std::optional<std::uint64_t> sizes[kDosDrives];
  for (int d = 0; d < kDosDrives; ++d) {
    const std::string var = std::string("KORMELDAVINTE_DRIVE_") + static_cast<char>('A' + d);
    const std::string root = get(var);
    const std::string size_text = get(var + "_SIZE");
    // Sizes are read even for a drive without a directory, because the default C: mapped below
    // also takes KORMELDAVINTE_DRIVE_C_SIZE. A malformed size fails even an optional start.
    if (!size_text.empty()) {
      std::uint64_t v = 0;
      if (!ParseSize(size_text, v)) return var + "_SIZE=" + size_text + ": keine Byte-Anzahl";
      sizes[d] = v;
    }
    if (root.empty()) continue;
    // At the first start a drive must be there; a program started with the
    // state handed over finds a vanished one not ready.
    if (!start_is_optional)
      if (std::string problem = DriveDirectoryProblem(var, root); !problem.empty()) return problem;
    drives_.Map(d, root, sizes[d]);
  }
  if (!drives_.Mapped(2)) {
    std::string problem;
    const std::string c = DefaultDriveC(get("XDG_DATA_HOME"), get("HOME"), problem);
    if (!problem.empty() && !start_is_optional) return problem;
    if (!c.empty()) drives_.Map(2, c, sizes[2]);
  }
  return {};
}

std::string Dos::PlaceStart(const std::string& start_directory, bool start_is_optional) {
  // The start directory: on the deepest drive that holds it, else A:.
  char real[PATH_MAX];
  // Links in the start path are resolved before it is matched against the drives; a path that
  // cannot be resolved is tried as given.
  const std::string start = realpath(start_directory.c_str(), real) != nullptr ? real : start_directory;
  int best = -1;
  DosPath best_path;
  // Among the ready drives that hold the start directory the longest root wins. With C: at /data/C
  // and D: at /data/C/games, a start in /data/C/games/x picks D: (13 characters against 7). On
  // equal lengths the lower letter stays, since the comparison is strict.
  for (int d = 0; d < kDosDrives; ++d) {
    DosPath p;
    if (drives_.Ready(d) && drives_.DosPathOf(d, start, p) &&
        (best < 0 || drives_.drive(d).root.size() > drives_.drive(best).root.size())) {
      best = d;
      best_path = p;
    }
  }
  // DOS keeps no current directory deeper than its limit: the commands of an
  // installation would be cut, and files would land elsewhere.
  if (best >= 0 && !FitsDirectoryLimit(best_path)) {
    if (!start_is_optional)
      return "Das Startverzeichnis " + start + " ist als " + Cp437ToUtf8(best_path.Text()) +
             " tiefer, als DOS erlaubt (ein " + "Verzeichnis hat höchstens " + std::to_string(kDosMaxDirectoryPath) +
             " Zeichen, z. B. C:\\ und 63).";
    best_path.names.clear();
  }
  if (best < 0 && start_is_optional) {
    for (int d = 0; d < kDosDrives && best < 0; ++d)
      if (drives_.Ready(d)) best = d;
    if (best < 0) return "Kein Laufwerk ist bereit.";
  }
  // Only a start that is not optional gets here without a drive: the block above has found one or
  // returned. A: takes the start directory only while nothing else is mapped there.
  if (best < 0) {
    if (drives_.Mapped(0))
      return "Das Startverzeichnis " + start + " liegt auf keinem Laufwerk; bitte KORMELDAVINTE_DRIVE_" +
             "<Buchstabe>=" + start + " setzen.";
    if (!drives_.Map(0, start)) return "Das Startverzeichnis " + start + " ist nicht lesbar.";
    best = 0;
    best_path = DosPath{0, {}};
  }
  state_.current_drive = best;
  state_.cwd[best] = best_path.names;
  return {};
}

// Runs after PlaceStart so that a default C:, or an A: made from the start directory, reaches
// child programs as a variable too. Erasing matters as much as setting: a size given for an
// unmapped drive would otherwise be passed on.
void Dos::ExportDrives() {
  // Children see exactly this table: each drive's root and size, and no size
  // for a drive that has none here.
  for (int d = 0; d < kDosDrives; ++d) {
    const std::string var = std::string("KORMELDAVINTE_DRIVE_") + static_cast<char>('A' + d);
    const DriveTable::Drive& drive = drives_.drive(d);
    if (drive.mapped)
      environment_[var] = drive.root;
    else
      environment_.erase(var);
    if (drive.mapped && drive.size)
      environment_[var + "_SIZE"] = std::to_string(*drive.size);
    else
      environment_.erase(var + "_SIZE");
  }
}

int Dos::SetCurrentDrive(int drive) {
  if (!drives_.Mapped(drive)) return kDosInvalidDrive;
  if (!drives_.Ready(drive)) return kDosDriveNotReady;
  state_.current_drive = drive;
  return kDosOk;
}

std::string Dos::CurrentDirectory(int number) const {
  // DOS numbers count from 1 and use 0 for the current drive, so 3 becomes index 2, C:. The range
  // check must come before cwd is indexed.
  const int drive = number == 0 ? state_.current_drive : number - 1;
  if (drive < 0 || drive >= kDosDrives) return {};
  return DosPath{drive, state_.cwd[drive]}.Text();
}

std::string Dos::FullPath(std::string_view name) const {
  DosPath p;
  return Canonicalize(name, p) == kDosOk ? p.Text() : std::string();
}

int Dos::ChangeDirectory(std::string_view text) {
  DosPath p;
  if (const int rc = Canonicalize(text, p); rc != kDosOk || !FitsDirectoryLimit(p)) return kDosPathNotFound;
  std::string host;
  if (const int rc = drives_.ResolveDirectory(p, -1, host); rc != kDosOk) return rc;
  // The root has no names to look up, so the readiness of its drive is asked for separately.
  if (p.names.empty() && !drives_.Ready(p.drive)) return kDosDriveNotReady;
  // Only the named drive's directory changes: a change to D:\X while C: is current leaves C:
  // current.
  state_.cwd[p.drive] = p.names;
  return kDosOk;
}

std::int64_t Dos::DiskFree(int number) {
  const int drive = number == 0 ? state_.current_drive : number - 1;
  if (number < 0 || drive < 0 || drive >= kDosDrives) return -1;
  const std::int64_t free = drives_.FreeBytes(drive);
  return free < 0 ? -1 : std::min(free, kDosMaxFreeBytes);
}

// Only the name asked for is upper-cased; SetEnv and HostEnvironment store names as given. An
// absent variable and an empty one give the same answer.
std::string Dos::GetEnv(std::string_view name) const {
  const auto it = environment_.find(DosUpper(name));
  return it == environment_.end() ? std::string() : it->second;
}
}  // namespace kdv
