#include "platform/msdos/dos_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "platform/base/cp437.h"

namespace kdv {
namespace {

bool SameTime(const std::timespec& a, const std::timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The code page 437 form of a host name, when it has one that converts back
// to exactly the same host bytes.
std::optional<std::string> Cp437Form(const std::string& host) {
  bool ascii = true;
  for (char c : host) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return host;
  std::string form = Utf8ToCp437(host);
  if (Cp437ToUtf8(form) != host) return std::nullopt;
  return form;
}

std::optional<std::string> ResolvedPath(const std::string& path) {
  char buf[PATH_MAX];
  if (realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

// The first `limit` characters an alias keeps of a name's part.
std::string AliasBasis(std::string_view part, std::size_t limit) {
  std::string out;
  for (char c : part) {
    if (out.size() == limit) break;
    if (c == ' ' || c == '.') continue;
    c = DosUpper(c);
    out += IsDosNameChar(c) ? c : '_';
  }
  return out;
}

}  // namespace

namespace {
// openat2 with the given resolve rules; nullopt when the host lacks it.
std::optional<int> OpenAt2(int dir_fd, const std::string& path, int flags, unsigned mode, std::uint64_t resolve) {
  static bool have_openat2 = true;
  if (!have_openat2) return std::nullopt;
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = resolve;
  const long fd = ::syscall(SYS_openat2, dir_fd, path.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG)) return static_cast<int>(fd);
  have_openat2 = false;
  return std::nullopt;
}
}  // namespace

int OpenWithoutLinks(const std::string& path, int flags, unsigned mode) {
  if (const auto fd = OpenAt2(AT_FDCWD, path, flags, mode, RESOLVE_NO_SYMLINKS)) return *fd;
  // An older kernel: the last component at least.
  return ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

int OpenBeneath(int dir_fd, const std::string& relative, int flags, unsigned mode) {
  // One name of the directory itself can neither lead above it nor through
  // a link but its own, which O_NOFOLLOW refuses: the plain open is enough
  // (and cheaper, once for every file of a copy). Not with O_PATH, which
  // would open such a link itself.
  if ((flags & O_PATH) == 0 && !relative.empty() && relative != "." && relative != ".." &&
      relative.find('/') == std::string::npos)
    return ::openat(dir_fd, relative.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (const auto fd = OpenAt2(dir_fd, relative, flags, mode, RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH)) return *fd;
  errno = ENOSYS;
  return -1;
}

std::pair<std::string, std::string> SplitHostPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hosts) {
  const std::size_t n = hosts.size();
  std::vector<std::string> out(n);
  std::vector<std::optional<std::string>> forms(n);
  std::unordered_set<std::string> taken;
  // Per alias stem (the six characters every number keeps, and the
  // extension), the lowest number not yet known to be taken: the names taken
  // only grow, so the search for the next alias of a stem goes on from there
  // and a directory of N long names costs time linear in N.
  std::unordered_map<std::string, unsigned> next_number;
  for (std::size_t i = 0; i < n; ++i) forms[i] = Cp437Form(hosts[i]);
  // Names that are valid upper-case 8.3 names as they stand.
  for (std::size_t i = 0; i < n; ++i)
    if (forms[i] && IsCanonicalName(*forms[i]) && !IsDeviceName(*forms[i]) && taken.insert(*forms[i]).second)
      out[i] = *forms[i];
  // Names whose upper-case form is a valid name nobody claimed.
  for (std::size_t i = 0; i < n; ++i) {
    if (!out[i].empty() || !forms[i] || forms[i]->size() > 12) continue;
    const std::string upper = DosUpper(*forms[i]);
    if (IsCanonicalName(upper) && !IsDeviceName(upper) && taken.insert(upper).second) out[i] = upper;
  }
  // Aliases for the rest, in host byte order.
  for (std::size_t i = 0; i < n; ++i) {
    if (!out[i].empty()) continue;
    std::string replaced;
    if (!forms[i]) {
      replaced = hosts[i];
      for (char& c : replaced)
        if (static_cast<unsigned char>(c) >= 0x80) c = '_';
    }
    const std::string& source = forms[i] ? *forms[i] : replaced;
    const std::size_t dot = source.rfind('.');
    const std::string_view whole = source;
    const bool has_ext = dot != std::string::npos && dot != 0;
    std::string base = AliasBasis(has_ext ? whole.substr(0, dot) : whole, 8);
    const std::string ext = has_ext ? AliasBasis(whole.substr(dot + 1), 3) : std::string();
    if (base.empty()) base = "_";
    unsigned& number = next_number.try_emplace(base.substr(0, 6) + "." + ext, 1).first->second;
    for (;; ++number) {
      const std::string suffix = "~" + std::to_string(number);
      std::string alias = base.substr(0, 8 - suffix.size()) + suffix;
      if (!ext.empty()) alias += "." + ext;
      if (taken.insert(alias).second) {
        out[i] = std::move(alias);
        ++number;
        break;
      }
    }
  }
  return out;
}

bool DriveTable::Map(int d, const std::string& host_root, std::optional<std::uint64_t> size) {
  if (d < 0 || d >= kDosDrives) return false;
  const auto root = ResolvedPath(host_root);
  drives_[d] = Drive{};
  used_[d].reset();
  if (!root) {
    // A mapping whose directory is missing: the drive exists but is not ready.
    drives_[d].mapped = true;
    drives_[d].root = host_root;
    drives_[d].size = size;
    return false;
  }
  drives_[d] = Drive{true, *root, size};
  return true;
}

void DriveTable::Unmap(int d) {
  if (d >= 0 && d < kDosDrives) drives_[d] = Drive{};
}

bool DriveTable::Ready(int d) const {
  if (!Mapped(d)) return false;
  struct stat st;
  return stat(drives_[d].root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DriveTable::Inside(int d, const std::string& resolved) const {
  if (!Mapped(d)) return false;
  const std::string& root = drives_[d].root;
  if (resolved == root) return true;
  if (root == "/") return !resolved.empty() && resolved[0] == '/';
  return resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0 && resolved[root.size()] == '/';
}

std::string DriveTable::HostNameFor(const std::string& dos_name) { return Cp437ToUtf8(dos_name); }

void DriveTable::SortNames(Listing& l) {
  if (l.sorted) return;
  std::sort(l.names.begin(), l.names.end(), [](const auto& a, const auto& b) { return a.host < b.host; });
  l.sorted = true;
}

const DriveTable::Listing& DriveTable::NamesOf(const std::string& host_dir) {
  static const Listing kEmpty;
  const Listing* l = Current(host_dir);
  return l != nullptr ? *l : kEmpty;
}

DriveTable::Listing* DriveTable::Current(const std::string& host_dir) {
  struct stat st;
  if (stat(host_dir.c_str(), &st) != 0) return nullptr;
  auto it = listings_.find(host_dir);
  if (it != listings_.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
      SameTime(it->second.mtime, st.st_mtim))
    return &it->second;
  DIR* dir = opendir(host_dir.c_str());
  if (dir == nullptr) return nullptr;
  std::vector<std::pair<std::string, unsigned char>> found;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') found.emplace_back(e->d_name, e->d_type);
  closedir(dir);
  std::sort(found.begin(), found.end());
  std::vector<std::string> hosts;
  hosts.reserve(found.size());
  for (auto& f : found) hosts.push_back(std::move(f.first));
  std::vector<std::string> dos = AssignDosNames(hosts);
  Listing l;
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.mtime = st.st_mtim;
  l.by_dos.reserve(hosts.size());
  l.names.reserve(hosts.size());
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    l.by_dos.emplace(dos[i], hosts[i]);
    l.names.push_back({std::move(dos[i]), std::move(hosts[i]), found[i].second});
  }
  return &(listings_[host_dir] = std::move(l));
}

std::vector<std::pair<std::string, std::string>> DriveTable::ListedInOrder(const std::string& host_dir) {
  std::vector<std::pair<std::string, std::string>> out;
  Listing* l = Current(host_dir);
  if (l == nullptr) return out;
  SortNames(*l);
  out.reserve(l->names.size());
  for (const auto& name : l->names) out.emplace_back(name.dos, name.host);
  return out;
}

int DriveTable::StatEntry(int d, const std::string& host_dir, const std::string& host_name, const std::string& dos_name,
                          HostEntry& out, const struct stat* known) {
  std::string full = host_dir == "/" ? "/" + host_name : host_dir + "/" + host_name;
  out.entry_path = full;
  struct stat st;
  if (known != nullptr)
    st = *known;
  else if (lstat(full.c_str(), &st) != 0)
    return kDosFileNotFound;
  if (S_ISLNK(st.st_mode)) {
    // A link counts only when it stays inside the drive.
    const auto target = ResolvedPath(full);
    if (!target || !Inside(d, *target) || stat(target->c_str(), &st) != 0) return kDosFileNotFound;
    full = *target;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return kDosFileNotFound;
  out.dos_name = dos_name;
  out.host_path = std::move(full);
  out.is_dir = S_ISDIR(st.st_mode);
  out.read_only = (st.st_mode & S_IWUSR) == 0;
  out.size = out.is_dir ? 0 : static_cast<std::uint64_t>(st.st_size);
  out.mtime = st.st_mtim;
  return kDosOk;
}

int DriveTable::Lookup(int d, const std::string& host_dir, const std::string& dos_name, HostEntry& out) {
  // A directory listed before answers from its listing while it is unchanged
  // (one look at the directory instead of a search for the name).
  if (listings_.count(host_dir) != 0) {
    const Listing& l = NamesOf(host_dir);
    const auto it = l.by_dos.find(dos_name);
    if (it == l.by_dos.end()) return kDosFileNotFound;
    return StatEntry(d, host_dir, it->second, dos_name, out);
  }
  // A host entry spelled exactly as the DOS name owns that name.
  const std::string direct = HostNameFor(dos_name);
  struct stat st;
  const std::string full = host_dir == "/" ? "/" + direct : host_dir + "/" + direct;
  if (lstat(full.c_str(), &st) == 0) return StatEntry(d, host_dir, direct, dos_name, out, &st);
  const Listing& l = NamesOf(host_dir);
  const auto it = l.by_dos.find(dos_name);
  if (it == l.by_dos.end()) return kDosFileNotFound;
  return StatEntry(d, host_dir, it->second, dos_name, out);
}

std::vector<HostEntry> DriveTable::List(int d, const std::string& host_dir,
                                        const std::function<bool(const std::string&)>& wanted, bool kinds_only) {
  std::vector<HostEntry> out;
  Listing* l = Current(host_dir);
  if (l == nullptr || l->names.empty()) return out;
  SortNames(*l);
  const auto& names = l->names;  // StatEntry looks only at the host, never at a listing
  // Each entry is looked at relative to the open directory: one path walk
  // for the listing instead of one per entry.
  const int dir_fd = ::open(host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (const auto& name : names) {
    if (wanted && !wanted(name.dos)) continue;
    HostEntry e;
    if (kinds_only && (name.kind == DT_REG || name.kind == DT_DIR)) {
      e.dos_name = name.dos;
      e.is_dir = name.kind == DT_DIR;
      out.push_back(std::move(e));
      continue;
    }
    struct stat st;
    if (dir_fd >= 0 && ::fstatat(dir_fd, name.host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (StatEntry(d, host_dir, name.host, name.dos, e, dir_fd >= 0 ? &st : nullptr) == kDosOk)
      out.push_back(std::move(e));
  }
  if (dir_fd >= 0) ::close(dir_fd);
  return out;
}

int DriveTable::ResolveDirectory(const DosPath& path, int count, std::string& host_dir) {
  const int d = path.drive;
  if (!Mapped(d)) return kDosPathNotFound;
  const std::size_t n = count < 0 ? path.names.size() : static_cast<std::size_t>(count);
  std::string dir = drives_[d].root;
  for (std::size_t i = 0; i < n && i < path.names.size(); ++i) {
    HostEntry e;
    if (Lookup(d, dir, path.names[i], e) != kDosOk || !e.is_dir) return Ready(d) ? kDosPathNotFound : kDosDriveNotReady;
    dir = e.host_path;
  }
  host_dir = std::move(dir);
  return kDosOk;
}

bool DriveTable::DosPathOf(int d, const std::string& host_dir, DosPath& out) {
  if (!Inside(d, host_dir)) return false;
  const std::string& root = drives_[d].root;
  DosPath p;
  p.drive = d;
  std::string rest = host_dir.substr(root.size());
  std::string dir = root;
  std::size_t i = 0;
  while (i < rest.size()) {
    const std::size_t j = rest.find('/', i);
    const std::size_t end = j == std::string::npos ? rest.size() : j;
    if (end > i) {
      const std::string comp = rest.substr(i, end - i);
      const Listing& l = NamesOf(dir);
      const auto it = std::find_if(l.names.begin(), l.names.end(), [&](const auto& e) { return e.host == comp; });
      if (it == l.names.end()) return false;  // hidden
      p.names.push_back(it->dos);
      dir = dir == "/" ? "/" + comp : dir + "/" + comp;
    }
    i = end + 1;
  }
  out = std::move(p);
  return true;
}

std::int64_t DriveTable::FreeBytes(int d) {
  if (!Ready(d)) return -1;
  struct statvfs vfs;
  if (statvfs(drives_[d].root.c_str(), &vfs) != 0) return -1;
  const auto host_free = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
  if (!drives_[d].size) return host_free;
  if (!used_[d]) {
    std::uint64_t used = 0;
    std::error_code ec;
    namespace fs = std::filesystem;
    for (fs::recursive_directory_iterator it(drives_[d].root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      std::error_code e2;
      if (it->is_regular_file(e2) && !it->is_symlink(e2)) used += it->file_size(e2);
    }
    used_[d] = used;
  }
  const std::int64_t size = static_cast<std::int64_t>(*drives_[d].size);
  const std::int64_t used = static_cast<std::int64_t>(*used_[d]);
  return std::min(std::max<std::int64_t>(0, size - used), host_free);
}

std::uint64_t DriveTable::Fits(int d, std::uint64_t wanted) {
  if (!Sized(d)) return wanted;
  return std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(std::max<std::int64_t>(0, FreeBytes(d))));
}

void DriveTable::AddUsed(int d, std::int64_t delta) {
  if (d < 0 || d >= kDosDrives || !used_[d]) return;
  const std::int64_t v = static_cast<std::int64_t>(*used_[d]) + delta;
  used_[d] = static_cast<std::uint64_t>(std::max<std::int64_t>(0, v));
}

void DriveTable::Made(const std::string& host_dir, const std::string& dos_name, const std::string& host_name) {
  const auto it = listings_.find(host_dir);
  if (it == listings_.end()) return;
  Listing& l = it->second;
  struct stat dir_now;
  if (stat(host_dir.c_str(), &dir_now) != 0) {
    listings_.erase(it);
    return;
  }
  // Only a direct name leaves every other entry's name as it was.
  if (l.dev != dir_now.st_dev || l.ino != dir_now.st_ino || HostNameFor(dos_name) != host_name ||
      !l.by_dos.emplace(dos_name, host_name).second) {
    listings_.erase(it);
    return;
  }
  l.mtime = dir_now.st_mtim;
  // Appended now, sorted when a listing in host order is next wanted: a
  // copy of N files into one directory stays linear.
  if (l.sorted && !l.names.empty() && host_name < l.names.back().host) l.sorted = false;
  l.names.push_back({dos_name, host_name, DT_UNKNOWN});
}

bool DriveTable::ListedAsFree(const std::string& host_dir, const struct stat& dir_now,
                              const std::string& dos_name) const {
  const auto it = listings_.find(host_dir);
  if (it == listings_.end()) return false;
  const Listing& l = it->second;
  return l.dev == dir_now.st_dev && l.ino == dir_now.st_ino && SameTime(l.mtime, dir_now.st_mtim) &&
         l.by_dos.count(dos_name) == 0;
}

void DriveTable::AllChanged() {
  listings_.clear();
  for (auto& u : used_) u.reset();
}

}  // namespace kdv
