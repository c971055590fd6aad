#pragma once
// DOS file names and paths: the 8.3 rules (upper case, silent cutting to
// 8 + 3 characters, the characters DOS rejects), wildcard patterns, and the
// canonical form of a path as a drive and a list of names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kdv {

// DOS error numbers as the run-time reports them.
inline constexpr int kDosOk = 0;
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDosDataError = 23;  // what was read back differs from what was written
inline constexpr int kDosReadFault = 100;
inline constexpr int kDosWriteFault = 101;  // also the answer of a full disk
inline constexpr int kDosNotOpen = 103;
inline constexpr int kDosDriveNotReady = 152;

inline constexpr int kDosDrives = 26;

// DOS's path limits. A directory, with its drive and leading backslash, has
// at most 66 characters ("C:\" and 63): MD of a longer one fails with 5, CD
// with 3, and no current directory is ever longer. A full file name has at
// most 127 characters (the kernel's 128-byte name buffer with its NUL).
inline constexpr std::size_t kDosMaxDirectoryPath = 66;
inline constexpr std::size_t kDosMaxFullName = 127;

// A full DOS path: drive 0 = A: ... 25 = Z:, and the names below its root.
struct DosPath {
  int drive = 0;
  std::vector<std::string> names;

  // "C:\", "C:\WQZ7\QZ7.COM"
  std::string Text() const;
  bool operator==(const DosPath&) const = default;
};

// Upper case as DOS applies it to names, environment names and drive
// letters: a-z, then DOS's code page 437 table (ü to Ü, é to E, ...). The
// one home of DOS-side upper-casing.
char DosUpper(char c);
std::string DosUpper(std::string_view s);

// True for a byte that may stand in a DOS name (no blank, no dot).
bool IsDosNameChar(char c);

// Canonical form of one name: upper case, base cut to 8 and extension to 3
// characters, a trailing dot dropped. False when the name is invalid (empty
// base, a second dot, a blank, a rejected character; '*' and '?' only when
// `wildcards`).
bool CanonicalName(std::string_view raw, std::string& out, bool wildcards = false);

// True when `name` is already canonical (what CanonicalName would return).
bool IsCanonicalName(std::string_view name);

// An 8.3 pattern in its blank-padded 11-character form ("*" filling with
// '?'); `dir_style` makes a pattern without extension match every extension,
// as DIR takes it.
std::string PatternForm(std::string_view canonical_pattern, bool dir_style = false);
// Does the canonical name match the 11-character pattern form?
bool MatchesPattern(std::string_view canonical_name, std::string_view pattern_form);
bool HasWildcards(std::string_view s);

// The character devices that DOS has in every directory. A canonical name is
// a device when its base (before the dot) is a device's name, whatever the
// extension: "NUL", "NUL.TXT" and "C:\\DIR\\CON.X" (DIR existing) all are.
enum class DosDevice { kNone, kCon, kNul, kPrn, kAux, kClock, kCom1, kCom2, kCom3, kCom4, kLpt1, kLpt2, kLpt3 };
DosDevice DeviceOf(std::string_view canonical_name);
inline bool IsDeviceName(std::string_view canonical_name) { return DeviceOf(canonical_name) != DosDevice::kNone; }

// Splits a path text into its optional drive and its names ('\\' and '/'
// both separate; doubled separators count as one). A drive part that is not a
// letter and a colon leaves `bad_drive` set.
struct PathParse {
  bool has_drive = false;
  bool bad_drive = false;
  int drive = 0;
  bool absolute = false;
  std::vector<std::string> raw_names;
};
PathParse SplitDosPath(std::string_view text);

// Resolves a split path on `drive` against that drive's current directory
// `cwd`: `.` is dropped, `..` goes up (above the root: error 3), every name is
// made canonical. An invalid directory part is error 3, an invalid last part
// error 2; `last_wildcards` lets the last name be a pattern. A full name
// longer than kDosMaxFullName is error 3 when its directory part alone is too
// long, else 2. Returns 0 or the DOS error.
int ResolveDosPath(const PathParse& parse, int drive, const std::vector<std::string>& cwd, DosPath& out,
                   bool last_wildcards = false);

// True when `path` may be a directory: at most kDosMaxDirectoryPath long.
bool FitsDirectoryLimit(const DosPath& path);

}  // namespace kdv
