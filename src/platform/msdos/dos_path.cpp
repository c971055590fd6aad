/*
 * Turns DOS path text into a drive and a list of canonical names, and matches names against
 * wildcard patterns. SplitDosPath only cuts the text apart; ResolveDosPath then applies the raw
 * names to the current directory, passing them through CanonicalName except for the dot entries.
 * DeviceOf and the pattern functions neither upper-case nor validate, so they depend on names that
 * are canonical already.
 */
#include "platform/msdos/dos_path.h"

#include <array>

namespace kdv {

// Separators go only between names, so a root keeps its one backslash ("C:\") and a deeper path
// has none at its end. The length limits are measured on this text.
std::string DosPath::Text() const {
  std::string s;
  s += static_cast<char>('A' + drive);
  s += ":\\";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += '\\';
    s += names[i];
  }
  return s;
}

namespace {
// DOS's file upper-case table for code page 437 (bytes 80h-A5h; above them
// nothing changes). Letters without a capital, and e acute too, lose their
// accent: that is the table DOS ships for the US and Germany alike.
constexpr unsigned char kUpper80[0xA6 - 0x80] = {
    0x80, 0x9A, 'E',  'A',  0x8E, 'A',  0x8F, 0x80,  // Ç ü é â ä à å ç
    'E',  'E',  'E',  'I',  'I',  'I',  0x8E, 0x8F,  // ê ë è ï î ì Ä Å
    0x90, 0x92, 0x92, 'O',  0x99, 'O',  'U',  'U',   // É æ Æ ô ö ò û ù
    'Y',  0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F,  // ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    'A',  'I',  'O',  'U',  0xA5, 0xA5,              // á í ó ú ñ Ñ
};
}  // namespace

char DosUpper(char c) {
  // A plain char may be signed; the conversion keeps bytes from 80h up positive for the range
  // tests and the table index.
  const auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0x80 && u < 0xA6) return static_cast<char>(kUpper80[u - 0x80]);
  return c;
}

std::string DosUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = DosUpper(c);
  return out;
}

bool IsDosNameChar(char c) {
  // Looked up once for every character of every name a listing aliases.
  static constexpr auto kAllowed = [] {
    // Starting at 33 leaves the control characters and the blank rejected.
    std::array<bool, 256> allowed{};
    for (int u = 33; u < 256; ++u) allowed[static_cast<std::size_t>(u)] = u != 127;
    for (const char* p = "\"*+,/:;<=>?[\\]|."; *p != '\0'; ++p) allowed[static_cast<unsigned char>(*p)] = false;
    return allowed;
  }();
  return kAllowed[static_cast<unsigned char>(c)];
}

DosDevice DeviceOf(std::string_view name) {
  struct Named {
    std::string_view name;
    DosDevice device;
  };
  static constexpr Named kDevices[] = {
      {"CON", DosDevice::kCon},      {"NUL", DosDevice::kNul},   {"PRN", DosDevice::kPrn},   {"AUX", DosDevice::kAux},
      {"CLOCK$", DosDevice::kClock}, {"COM1", DosDevice::kCom1}, {"COM2", DosDevice::kCom2}, {"COM3", DosDevice::kCom3},
      {"COM4", DosDevice::kCom4},    {"LPT1", DosDevice::kLpt1}, {"LPT2", DosDevice::kLpt2}, {"LPT3", DosDevice::kLpt3},
  };
  // Without a dot, find gives npos and the whole name is the base. The comparison is exact, so
  // "nul" in lower case is no device.
  const std::string_view base = name.substr(0, name.find('.'));
  for (const Named& d : kDevices)
    if (d.name == base) return d.device;
  return DosDevice::kNone;
}

bool HasWildcards(std::string_view s) { return s.find_first_of("*?") != std::string_view::npos; }

bool CanonicalName(std::string_view raw, std::string& out, bool wildcards) {
  if (!raw.empty() && raw.back() == '.') raw.remove_suffix(1);  // "NAME." is "NAME"
  const std::size_t dot = raw.find('.');
  std::string_view base = raw.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : raw.substr(dot + 1);
  if (base.empty()) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;  // "NAME.." had two dots
  auto valid = [&](std::string_view part) {
    for (char c : part)
      if (!IsDosNameChar(c) && !(wildcards && (c == '*' || c == '?'))) return false;
    return true;
  };
  // Checked before the cutting, so a bad character beyond the eighth still fails the name. A
  // second dot ends up in `ext` and is rejected here too.
  if (!valid(base) || !valid(ext)) return false;
  out = DosUpper(base.substr(0, 8));
  if (!ext.empty()) out += '.' + DosUpper(ext.substr(0, 3));
  return true;
}

bool IsCanonicalName(std::string_view name) {
  if (name.size() > 12) return false;  // longer than NAME8CHR.EXT: no need to build it
  std::string c;
  return CanonicalName(name, c) && c == name;
}

std::string PatternForm(std::string_view pattern, bool dir_style) {
  const std::size_t dot = pattern.find('.');
  std::string_view base = pattern.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : pattern.substr(dot + 1);
  auto fill = [](std::string_view part, std::size_t width) {
    std::string f;
    for (char c : part) {
      if (f.size() == width) break;
      if (c == '*') {
        f.append(width - f.size(), '?');
        break;
      }
      f += c;
    }
    f.append(width - f.size(), ' ');
    return f;
  };
  // Only a missing dot counts: "README" takes every extension, while "README." keeps three blanks
  // and matches names without one.
  if (dir_style && dot == std::string_view::npos) ext = "*";
  return fill(base, 8) + fill(ext, 3);
}

bool MatchesPattern(std::string_view name, std::string_view pattern_form) {
  // Both sides are compared column by column. A '?' also accepts a padding blank, so "A?" matches
  // "A".
  const std::string form = PatternForm(name);
  if (form.size() != pattern_form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i)
    if (pattern_form[i] != '?' && pattern_form[i] != form[i]) return false;
  return true;
}

PathParse SplitDosPath(std::string_view text) {
  PathParse p;
  // A drive alone does not make a path absolute: "C:DIR" stays relative to the current directory
  // of C:.
  if (text.size() >= 2 && text[1] == ':') {
    const char d = DosUpper(text[0]);
    p.has_drive = true;
    if (d >= 'A' && d <= 'Z')
      p.drive = d - 'A';
    else
      p.bad_drive = true;
    text.remove_prefix(2);
  }
  if (!text.empty() && (text[0] == '\\' || text[0] == '/')) p.absolute = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t j = text.find_first_of("\\/", i);
    const std::size_t end = j == std::string_view::npos ? text.size() : j;
    // Empty stretches are passed over, so "A//B/" gives just A and B.
    if (end > i) p.raw_names.emplace_back(text.substr(i, end - i));
    i = end + 1;
  }
  return p;
}

int ResolveDosPath(const PathParse& parse, int drive, const std::vector<std::string>& cwd, DosPath& out,
                   bool last_wildcards) {
  if (parse.bad_drive) return kDosPathNotFound;
  DosPath path;
  path.drive = drive;
  if (!parse.absolute) path.names = cwd;
  for (std::size_t i = 0; i < parse.raw_names.size(); ++i) {
    const std::string& raw = parse.raw_names[i];
    const bool last = i + 1 == parse.raw_names.size();
    if (raw == ".") continue;
    // Handled before CanonicalName, which would reject the dot entries for their empty base. From
    // A\B, "..\C" drops B and gives A\C.
    if (raw == "..") {
      if (path.names.empty()) return kDosPathNotFound;
      path.names.pop_back();
      continue;
    }
    std::string name;
    if (!CanonicalName(raw, name, last && last_wildcards)) return last ? kDosFileNotFound : kDosPathNotFound;
    path.names.push_back(std::move(name));
  }
  if (path.Text().size() > kDosMaxFullName) {
    const std::size_t last = path.names.empty() ? 0 : path.names.back().size();
    // At 130 characters, a last name of 12 leaves 118, so the directory fits and the answer is 2;
    // a last name of 2 leaves 128 and gives 3.
    return path.Text().size() - last > kDosMaxFullName ? kDosPathNotFound : kDosFileNotFound;
  }
  // Assigned only on success, so a failed call leaves the caller's path as it was.
  out = std::move(path);
  return kDosOk;
}

bool FitsDirectoryLimit(const DosPath& path) { return path.Text().size() <= kDosMaxDirectoryPath; }

}  // namespace kdv
