// DIR and VOL: listings as DOS shows them, with DIR's switches.
#include <algorithm>
#include <ctime>

#include "interpreter/arguments.h"
#include "interpreter/interpreter.h"
#include "interpreter/shell_helpers.h"

namespace kdv {
namespace {

// Attributes as DIR's /A names them.
constexpr unsigned kAttrDir = 1, kAttrReadOnly = 2, kAttrHidden = 4, kAttrSystem = 8, kAttrArchive = 16;

unsigned AttributeBit(char letter) {
  switch (letter) {
    case 'D': return kAttrDir;
    case 'R': return kAttrReadOnly;
    case 'H': return kAttrHidden;
    case 'S': return kAttrSystem;
    case 'A': return kAttrArchive;
    default: return 0;
  }
}

// What an entry has: a directory is D, a file A (every file here is one
// that was written and not yet archived); nothing is hidden or a system file.
unsigned Attributes(const DosDirEntry& e) {
  return (e.is_dir ? kAttrDir : kAttrArchive) | (e.read_only ? kAttrReadOnly : 0u);
}

// "QZ7      COM" style: base padded to 8, a blank, the extension padded to 3.
std::string ListedName(const std::string& name) {
  if (name == "." || name == "..") return name + std::string(12 - name.size(), ' ');
  const std::size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  base.resize(8, ' ');
  ext.resize(3, ' ');
  return base + " " + ext;
}

std::string Stamp(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d  %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100, tm.tm_hour,
                tm.tm_min);
  return buf;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The blank-padded 8 + 3 form of "." and "..", which DOS matches against a
// pattern like any name.
bool DotMatches(const std::string& dots, const std::string& form) {
  std::string fcb = dots;
  fcb.resize(11, ' ');
  for (std::size_t i = 0; i < 11; ++i)
    if (form[i] != '?' && form[i] != fcb[i]) return false;
  return true;
}

std::string BaseOf(const std::string& name) {
  if (name == "." || name == "..") return name;
  return name.substr(0, name.find('.'));
}

std::string ExtensionOf(const std::string& name) {
  if (name == "." || name == "..") return std::string();
  const std::size_t dot = name.find('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// /O's order: each letter a key (N name, E extension, D date and time,
// S size, G directories first), '-' before one reverses it.
int CompareBy(char key, const DosDirEntry& a, const DosDirEntry& b) {
  switch (key) {
    case 'N': return BaseOf(a.name).compare(BaseOf(b.name));
    case 'E': return ExtensionOf(a.name).compare(ExtensionOf(b.name));
    case 'D': return a.mtime < b.mtime ? -1 : a.mtime > b.mtime ? 1 : 0;
    case 'S': {
      const std::uint64_t sa = a.is_dir ? 0 : a.size, sb = b.is_dir ? 0 : b.size;
      return sa < sb ? -1 : sa > sb ? 1 : 0;
    }
    case 'G': return a.is_dir == b.is_dir ? 0 : a.is_dir ? -1 : 1;
    default: return 0;
  }
}

}  // namespace

struct CommandInterpreter::DirOptions {
  bool pause = false, wide = false, subdirectories = false, bare = false, lower = false;
  bool attributes_given = false;  // /A: then only `need` and never `refuse`
  unsigned need = 0, refuse = 0;
  std::string order;  // /O's letters, '-' before a reversed one; empty: as the directory holds them
};

struct CommandInterpreter::DirTotals {
  long long files = 0;
  unsigned long long bytes = 0;
};

// Switches and names, from DIRCMD and then the command line: a later switch
// overrides an earlier one, "/-X" switches X off. 0, or 1 with the error
// shown.
int CommandInterpreter::ParseDirSwitches(std::string_view text, DirOptions& o, std::vector<std::string>& names) {
  for (const std::string& word : SplitArguments(text)) {
    std::size_t slash = word.find('/');
    if (slash != 0) names.push_back(word.substr(0, slash));
    while (slash != std::string::npos) {
      const std::size_t next = word.find('/', slash + 1);
      std::string sw = word.substr(slash + 1, next == std::string::npos ? std::string::npos : next - slash - 1);
      slash = next;
      const std::string shown = "/" + sw;
      const bool off = !sw.empty() && sw[0] == '-';
      if (off) sw.erase(0, 1);
      if (sw.empty()) {
        Line(std::string(Text(Message::InvalidSwitch)) + shown);
        return 1;
      }
      const char letter = DosUpper(sw[0]);
      std::string value = DosUpper(std::string_view(sw).substr(1));
      if (!value.empty() && value[0] == ':') value.erase(0, 1);
      bool* flag = letter == 'P'   ? &o.pause
                   : letter == 'W' ? &o.wide
                   : letter == 'S' ? &o.subdirectories
                   : letter == 'B' ? &o.bare
                   : letter == 'L' ? &o.lower
                                   : nullptr;
      if (flag && sw.size() == 1) {
        *flag = !off;
      } else if (letter == 'A' && !(off && sw.size() > 1)) {
        o.attributes_given = !off;
        o.need = o.refuse = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
          const bool refuse = value[i] == '-';
          if (refuse && ++i == value.size()) return Fail(Message::InvalidParameter);
          const unsigned bit = AttributeBit(value[i]);
          if (bit == 0) return Fail(Message::InvalidParameter);
          (refuse ? o.refuse : o.need) |= bit;
        }
      } else if (letter == 'O' && !(off && sw.size() > 1)) {
        o.order = off ? std::string() : value.empty() ? std::string("GN") : value;
        for (std::size_t i = 0; i < o.order.size(); ++i) {
          if (o.order[i] == '-' && i + 1 < o.order.size()) ++i;
          if (std::string_view("NEDSG").find(o.order[i]) == std::string_view::npos)
            return Fail(Message::InvalidParameter);
        }
      } else {
        Line(std::string(Text(Message::InvalidSwitch)) + shown);
        return 1;
      }
    }
  }
  return 0;
}

// One line of DIR's output; with /P a full screen waits for a key.
void CommandInterpreter::DirLine(std::string_view text, const DirOptions& o, const DosPath& dir) {
  Line(text);
  if (!o.pause || ++dir_lines_ < 23) return;
  Write(Text(Message::PressAnyKey));
  std::string key;
  if (in_) static_cast<void>(in_(key));  // at the end of input it goes on
  Line("");
  Line(std::string(Text(Message::DirContinuing)) + dir.Text() + ")");
  dir_lines_ = 1;
}

// Lists the entries of `dir` that match `form` as the options say, adds
// them to the totals and, with /S, goes on into each subdirectory. `any`
// becomes true when an entry was shown. 0, or 1 with the error shown.
int CommandInterpreter::ListDirectory(const DosPath& dir, const std::string& form, const DirOptions& o,
                                      DirTotals& totals, bool& any) {
  std::vector<DosDirEntry> found;
  DosPath real;
  if (const int rc = dos_.Find(dir.Text() + (dir.names.empty() ? "*.*" : "\\*.*"), found, real, true); rc != kDosOk)
    return FailFor(rc);
  std::vector<std::string> subdirectories;
  if (o.subdirectories)
    for (const DosDirEntry& e : found)
      if (e.is_dir) subdirectories.push_back(e.name);
  std::vector<DosDirEntry> shown;
  if (!dir.names.empty()) {
    HostEntry self;
    static_cast<void>(dos_.Stat(dir, self));  // only for its time; a failure leaves it 0
    for (const char* dots : {".", ".."})
      if (DotMatches(dots, form)) shown.push_back({dots, true, false, 0, self.mtime.tv_sec});
  }
  for (DosDirEntry& e : found)
    if (MatchesPattern(e.name, form)) shown.push_back(std::move(e));
  // Without /A hidden and system files stay out (there are none here).
  const unsigned need = o.attributes_given ? o.need : 0;
  const unsigned refuse = o.attributes_given ? o.refuse : kAttrHidden | kAttrSystem;
  std::erase_if(shown, [&](const DosDirEntry& e) {
    const unsigned a = Attributes(e);
    return (a & need) != need || (a & refuse) != 0 || (o.bare && (e.name == "." || e.name == ".."));
  });
  if (!o.order.empty())
    std::stable_sort(shown.begin(), shown.end(), [&o](const DosDirEntry& a, const DosDirEntry& b) {
      for (std::size_t i = 0; i < o.order.size(); ++i) {
        const bool reverse = o.order[i] == '-';
        if (reverse) ++i;
        const int c = CompareBy(o.order[i], a, b);
        if (c != 0) return reverse ? c > 0 : c < 0;
      }
      return false;
    });

  if (!shown.empty()) {
    const std::string dir_text = dir.Text();
    auto name_of = [&o](const std::string& name) { return o.lower ? Lower(name) : name; };
    if (!o.bare) {
      DirLine(std::string(Text(Message::DirectoryOf)) + dir_text, o, dir);
      DirLine("", o, dir);
    }
    std::string row;
    long long files = 0;
    unsigned long long bytes = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const DosDirEntry& e = shown[i];
      ++files;
      if (!e.is_dir) bytes += e.size;
      if (o.bare) {
        DirLine(name_of(o.subdirectories ? Child(dir, e.name).Text() : e.name), o, dir);
      } else if (o.wide) {
        std::string cell = e.is_dir ? "[" + name_of(e.name) + "]" : name_of(e.name);
        if ((i + 1) % 5 != 0 && i + 1 != shown.size()) cell.resize(std::max<std::size_t>(cell.size() + 1, 15), ' ');
        row += cell;
        if ((i + 1) % 5 == 0 || i + 1 == shown.size()) {
          DirLine(row, o, dir);
          row.clear();
        }
      } else {
        const std::string size = e.is_dir ? std::string(Text(Message::DirEntryDir)) + "    "
                                          : Number("%10lld", static_cast<long long>(e.size));
        DirLine(name_of(ListedName(e.name)) + " " + size + " " + Stamp(e.mtime), o, dir);
      }
    }
    if (!o.bare) {
      DirLine(Number("%9lld", files) + std::string(Text(Message::FilesTotal)) +
                  Number("%14lld", static_cast<long long>(bytes)) + std::string(Text(Message::Bytes)),
              o, dir);
      if (o.subdirectories) DirLine("", o, dir);
    }
    totals.files += files;
    totals.bytes += bytes;
    any = true;
  }
  for (const std::string& name : subdirectories)
    if (const int rc = ListDirectory(Child(dir, name), form, o, totals, any); rc != 0) return rc;
  return 0;
}

int CommandInterpreter::Dir(std::string_view rest) {
  DirOptions o;
  std::vector<std::string> names, preset_names;
  if (ParseDirSwitches(dos_.GetEnv("DIRCMD"), o, preset_names) != 0) return 1;
  if (ParseDirSwitches(rest, o, names) != 0) return 1;
  // A name in DIRCMD counts as one typed before the command line's.
  if (preset_names.size() > 1) {
    TooMany(preset_names[1]);
    return Fail(Message::InEnvironment);
  }
  names.insert(names.begin(), preset_names.begin(), preset_names.end());
  if (names.size() > 1) return TooMany(names[1]);
  dir_lines_ = 0;
  DosPath path;
  if (const int rc = dos_.Canonicalize(names.empty() ? std::string() : names[0], path, true); rc != kDosOk)
    return FailFor(rc);
  // A directory stands for all it holds; otherwise the last name is a
  // pattern ("X" is "X.*", as DIR takes it).
  HostEntry entry;
  const bool whole =
      path.names.empty() || (!HasWildcards(path.names.back()) && dos_.Stat(path, entry) == kDosOk && entry.is_dir);
  DosPath dir = path;
  std::string form = PatternForm("*.*");
  if (!whole) {
    form = PatternForm(path.names.back(), true);
    dir.names.pop_back();
  }
  HostEntry dir_entry;
  if (!dir.names.empty() && (dos_.Stat(dir, dir_entry) != kDosOk || !dir_entry.is_dir))
    return FailFor(dos_.drives().Ready(dir.drive) ? kDosPathNotFound : kDosDriveNotReady);
  if (!dos_.drives().Ready(dir.drive)) return FailFor(kDosDriveNotReady);
  if (!o.bare) {
    DirLine("", o, dir);
    DirLine(std::string(Text(Message::VolumeLabel)) + static_cast<char>('A' + dir.drive) +
                std::string(Text(Message::VolumeLabelEnd)),
            o, dir);
  }
  DirTotals totals;
  bool any = false;
  if (const int rc = ListDirectory(dir, form, o, totals, any); rc != 0) return rc;
  if (!any) {
    if (!o.bare) {
      DirLine(std::string(Text(Message::DirectoryOf)) + dir.Text(), o, dir);
      DirLine("", o, dir);
    }
    return Fail(Message::FileNotFound);
  }
  if (o.bare) return 0;
  if (o.subdirectories) {
    DirLine(Text(Message::DirTotalListed), o, dir);
    DirLine(Number("%9lld", totals.files) + std::string(Text(Message::FilesTotal)) +
                Number("%14lld", static_cast<long long>(totals.bytes)) + std::string(Text(Message::Bytes)),
            o, dir);
  }
  const std::int64_t free = dos_.DiskFree(dir.drive + 1);
  DirLine(Number("%33lld", free < 0 ? 0 : free) + std::string(Text(Message::BytesFree)), o, dir);
  return 0;
}

int CommandInterpreter::Vol(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.size() > 1) return TooMany(args[1]);
  int drive = dos_.CurrentDrive();
  if (!args.empty()) {
    const char d = args[0].size() == 2 && args[0][1] == ':' ? DosUpper(args[0][0]) : '\0';
    if (d < 'A' || d > 'Z') return Fail(Message::InvalidDrive);
    drive = d - 'A';
  }
  if (!dos_.drives().Mapped(drive)) return Fail(Message::InvalidDrive);
  if (!dos_.drives().Ready(drive)) return Fail(Message::DriveNotReady);
  Line("");
  Line(std::string(Text(Message::VolumeLabel)) + static_cast<char>('A' + drive) +
       std::string(Text(Message::VolumeLabelEnd)));
  return 0;
}

}  // namespace kdv
