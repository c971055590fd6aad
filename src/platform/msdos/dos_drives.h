#pragma once
// The host side of the emulated DOS: drives A: to Z: mapped to host
// directories, the DOS names (direct or alias) of host entries, containment
// below each drive's directory, and free space with an optional medium size.
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/msdos/dos_path.h"

struct stat;

namespace kdv {

// One visible entry of a host directory, under its DOS name.
struct HostEntry {
  std::string dos_name;
  std::string host_path;   // fully resolved host path, inside the drive
  std::string entry_path;  // the entry itself (differs from host_path for a link)
  bool is_dir = false;
  bool read_only = false;  // owner-write permission missing
  std::uint64_t size = 0;
  std::timespec mtime{};
};

// The largest free space the DOS service can report: 65,535 clusters of 32 KB.
inline constexpr std::int64_t kDosMaxFreeBytes = 2147450880;

// The free space of the drives, as a file being written needs it.
class DriveSpace {
 public:
  // Whether the drive has a medium size (otherwise only the host can be full).
  virtual bool Sized(int drive) const = 0;
  // How many of `wanted` more bytes fit on `drive`: all of them on a drive
  // without a medium size (there the host says when it is full).
  virtual std::uint64_t Fits(int drive, std::uint64_t wanted) = 0;
  // Bytes added to (or removed from) a drive through DOS.
  virtual void AddUsed(int drive, std::int64_t delta) = 0;

 protected:
  ~DriveSpace() = default;
};

// What DOS did to the entries of host directories, told by the operations
// that do it (the pending file, the entry helpers, program execution), so
// that the drive table's kept listings stay true.
class ListingNotes {
 public:
  // DOS made the entry `host_name` under the free name `dos_name`.
  virtual void Made(const std::string& host_dir, const std::string& dos_name, const std::string& host_name) = 0;
  // An entry was removed, replaced or renamed, or an attempt to make one
  // failed (someone else may have made its name): the directory is listed
  // anew when next needed.
  virtual void Changed(const std::string& host_dir) = 0;
  // Anything may have changed: another program ran.
  virtual void AllChanged() = 0;

 protected:
  ~ListingNotes() = default;
};

class DriveTable final : public DriveSpace, public ListingNotes {
 public:
  struct Drive {
    bool mapped = false;
    std::string root;  // resolved host path
    std::optional<std::uint64_t> size;
  };

  // Maps a drive; the root is resolved now. False when it cannot be resolved.
  bool Map(int drive, const std::string& host_root, std::optional<std::uint64_t> size = {});
  void Unmap(int drive);
  const Drive& drive(int d) const { return drives_[d]; }
  bool Mapped(int d) const { return d >= 0 && d < kDosDrives && drives_[d].mapped; }
  // Mapped and its directory is there.
  bool Ready(int d) const;

  // Host directory of the first `count` names of `path` (all when count < 0):
  // 0, 3 (path not found) or 152 (drive not ready). The drive's root itself
  // is not tested here: an access below a vanished root fails on its own.
  int ResolveDirectory(const DosPath& path, int count, std::string& host_dir);
  // The entry named `dos_name` in a resolved host directory: 0 or 2.
  int Lookup(int drive, const std::string& host_dir, const std::string& dos_name, HostEntry& out);
  // Every visible entry of a resolved host directory whose DOS name is
  // `wanted` (all without it), in the byte order of the host names. With
  // `kinds_only`, an entry whose kind (file or directory) the directory's
  // listing already tells is not looked at: its size, time and read-only
  // flag are left 0, its paths empty.
  std::vector<HostEntry> List(int drive, const std::string& host_dir,
                              const std::function<bool(const std::string&)>& wanted = nullptr, bool kinds_only = false);
  // The host name under which DOS creates `dos_name`.
  static std::string HostNameFor(const std::string& dos_name);
  // The DOS path of a host directory inside a drive (false if it is outside
  // or hidden).
  bool DosPathOf(int drive, const std::string& host_dir, DosPath& out);

  bool Inside(int drive, const std::string& resolved) const;

  // Free bytes as the medium has them (-1 when not ready), not capped.
  std::int64_t FreeBytes(int drive);
  bool Sized(int d) const override { return Mapped(d) && drives_[d].size.has_value(); }
  std::uint64_t Fits(int drive, std::uint64_t wanted) override;
  void AddUsed(int drive, std::int64_t delta) override;

  // Kept listings: a listed directory answers from its listing while the
  // directory is unchanged, and what DOS does to it is noted in it.
  void Made(const std::string& host_dir, const std::string& dos_name, const std::string& host_name) override;
  void Changed(const std::string& host_dir) override { listings_.erase(host_dir); }
  // Drops the listings and the usage of the sized drives.
  void AllChanged() override;
  // The DOS names of a directory with their host names (listed now unless a
  // current listing is kept), in the host names' byte order.
  std::vector<std::pair<std::string, std::string>> ListedInOrder(const std::string& host_dir);
  // Lists a directory now (unless a current listing is kept), so that the
  // names made in it can be noted in its listing.
  void KeepListing(const std::string& host_dir) { (void)NamesOf(host_dir); }
  // True when the kept listing of a directory, still matching the directory
  // as `dir_now` shows it, has no entry `dos_name`: a file of that name made
  // now is new and takes no other entry's name. False when unsure.
  bool ListedAsFree(const std::string& host_dir, const struct stat& dir_now, const std::string& dos_name) const;
  // True the first time DOS writes a file into `host_dir` in this process,
  // when the leftovers of killed runs there are swept away.
  bool FirstWriteInto(const std::string& host_dir) { return written_into_.insert(host_dir).second; }

 private:
  struct Listing {
    std::uint64_t dev = 0, ino = 0;
    std::timespec mtime{};
    struct Name {
      std::string dos, host;
      unsigned char kind;  // the host entry's type as listed (DT_UNKNOWN when not known)
    };
    std::vector<Name> names;  // host byte order once sorted
    bool sorted = true;       // false while names made here are appended unsorted
    std::unordered_map<std::string, std::string> by_dos;
  };
  // The current listing of a directory (listed now unless a current one is
  // kept), empty when it cannot be listed.
  const Listing& NamesOf(const std::string& host_dir);
  // The same, to change in place; nullptr when it cannot be listed.
  Listing* Current(const std::string& host_dir);
  static void SortNames(Listing& l);
  int StatEntry(int drive, const std::string& host_dir, const std::string& host_name, const std::string& dos_name,
                HostEntry& out, const struct stat* known = nullptr);

  Drive drives_[kDosDrives];
  std::map<std::string, Listing> listings_;
  std::optional<std::uint64_t> used_[kDosDrives];
  std::unordered_set<std::string> written_into_;
};

// Opens a fully resolved host path so that no symbolic link is followed
// anywhere on it: a link swapped into the path after it was checked makes the
// open fail instead of leading out of the drive. Returns the descriptor or -1.
int OpenWithoutLinks(const std::string& resolved_path, int flags, unsigned mode = 0);
// The same for a path relative to an open directory, which also never leads
// above that directory. Fails (-1) where the host cannot promise both.
int OpenBeneath(int dir_fd, const std::string& relative_path, int flags, unsigned mode = 0);

// Splits "/dir/name" into its directory and last name.
std::pair<std::string, std::string> SplitHostPath(const std::string& path);

// The DOS names of a directory's host names (hidden "." names already left
// out), in the same order: valid upper-case 8.3 names stand for themselves,
// an upper-case form claims its name when no exact owner has it, the rest
// (and every name of a device, such as "nul.txt") get NAME~N.EXT aliases
// numbered in host byte order.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& sorted_host_names);

}  // namespace kdv
