#include "interpreter/interpreter.h"

#include <cstdio>
#include <ctime>

namespace kdv {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> SplitArguments(std::string_view rest) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    const std::size_t start = i;
    while (i < rest.size() && !IsBlank(rest[i])) ++i;
    if (i > start) args.emplace_back(rest.substr(start, i - start));
  }
  return args;
}

std::string Join(const DosPath& dir, const std::string& name) {
  DosPath p = dir;
  p.names.push_back(name);
  return p.Text();
}

DosPath Child(const DosPath& dir, const std::string& name) {
  DosPath p = dir;
  p.names.push_back(name);
  return p;
}

std::string Number(const char* format, long long value) {
  char buf[40];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// "QZ7      COM" style: base padded to 8, a blank, the extension padded to 3.
std::string ListedName(const std::string& name) {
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
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d  %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100,
                tm.tm_hour, tm.tm_min);
  return buf;
}

}  // namespace

std::string ApplyTargetPattern(std::string_view source_name, std::string_view target_pattern) {
  const std::string src = PatternForm(source_name);
  const std::string pat = PatternForm(target_pattern);
  std::string base, ext;
  for (std::size_t i = 0; i < 11; ++i) {
    const char c = pat[i] == '?' ? src[i] : pat[i];
    if (c == ' ') continue;
    (i < 8 ? base : ext) += c;
  }
  std::string name = base;
  if (!ext.empty()) name += "." + ext;
  std::string canonical;
  return CanonicalName(name, canonical) && canonical == name ? name : std::string();
}

void CommandInterpreter::Line(std::string_view text) {
  std::string s(text);
  s += "\r\n";
  out_(s);
}

int CommandInterpreter::Fail(Message m) {
  Line(Text(m));
  return 1;
}

int CommandInterpreter::FailFor(int dos_error) {
  switch (dos_error) {
    case kDosFileNotFound: return Fail(Message::FileNotFound);
    case kDosPathNotFound: return Fail(Message::PathNotFound);
    case kDosDriveNotReady: return Fail(Message::DriveNotReady);
    case kDosWriteFault: return Fail(Message::DiskFull);
    default: return Fail(Message::AccessDenied);
  }
}

int CommandInterpreter::Run(std::string_view line) {
  while (!line.empty() && (IsBlank(line.front()))) line.remove_prefix(1);
  while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty()) return 0;
  // "C:" alone changes the current drive.
  if (line.size() == 2 && line[1] == ':') return ChangeDrive(line[0]);
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != '\\' && line[end] != '/' && line[end] != '.')
    ++end;
  std::string word = DosUpper(line.substr(0, end));
  const std::string_view rest = line.substr(end);
  const Args args = SplitArguments(rest);
  if (word == "MD" || word == "MKDIR") return MakeDir(args);
  if (word == "CD" || word == "CHDIR") return ChangeDir(args);
  if (word == "RD" || word == "RMDIR") return RemoveDir(args);
  if (word == "COPY") return Copy(args);
  if (word == "DIR") return Dir(args);
  if (word == "TYPE") return Type(args);
  if (word == "DEL" || word == "ERASE") return Delete(args);
  if (word == "ECHO") return Echo(rest);
  if (word == "VER") return Version();
  if (word == "EXIT") {
    exit_requested_ = true;
    return 0;
  }
  return Fail(Message::CommandNotFound);
}

int CommandInterpreter::ChangeDrive(char letter) {
  const char d = DosUpper(letter);
  if (d < 'A' || d > 'Z') return Fail(Message::InvalidDrive);
  const int rc = dos_.SetCurrentDrive(d - 'A');
  if (rc == kDosDriveNotReady) return Fail(Message::DriveNotReady);
  if (rc != kDosOk) return Fail(Message::InvalidDrive);
  return 0;
}

int CommandInterpreter::MakeDir(const Args& args) {
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  const int rc = dos_.MakeDirectory(args[0]);
  if (rc == kDosDriveNotReady) return Fail(Message::DriveNotReady);
  return rc == kDosOk ? 0 : Fail(Message::CannotMakeDirectory);
}

int CommandInterpreter::ChangeDir(const Args& args) {
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  if (args.empty()) {
    Line(dos_.CurrentDirectory(0));
    return 0;
  }
  const PathParse parse = SplitDosPath(args[0]);
  if (parse.has_drive && (parse.bad_drive || !dos_.drives().Mapped(parse.drive))) return Fail(Message::InvalidDrive);
  if (parse.has_drive && !parse.absolute && parse.raw_names.empty()) {
    // "CD C:" shows that drive's current directory.
    Line(dos_.CurrentDirectory(parse.drive + 1));
    return 0;
  }
  const int rc = dos_.ChangeDirectory(args[0]);
  if (rc == kDosDriveNotReady) return Fail(Message::DriveNotReady);
  return rc == kDosOk ? 0 : Fail(Message::InvalidDirectory);
}

int CommandInterpreter::RemoveDir(const Args& args) {
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  const int rc = dos_.RemoveDirectory(args[0]);
  if (rc == kDosDriveNotReady) return Fail(Message::DriveNotReady);
  return rc == kDosOk ? 0 : Fail(Message::CannotRemoveDirectory);
}

int CommandInterpreter::Copy(const Args& args) {
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 2) return Fail(Message::TooManyParameters);
  // The source: a pattern, a file, or a directory (all its files).
  std::string source_text = args[0];
  DosPath source;
  if (const int rc = dos_.Canonicalize(source_text, source, true); rc != kDosOk) return FailFor(rc);
  HostEntry entry;
  if (source.names.empty() || (!HasWildcards(source.names.back()) && dos_.Stat(source, entry) == kDosOk && entry.is_dir))
    source_text = source.Text() + (source.names.empty() ? "*.*" : "\\*.*");
  else
    source_text = source.Text();
  std::vector<DosDirEntry> found;
  DosPath source_dir;
  if (const int rc = dos_.Find(source_text, found, source_dir); rc != kDosOk) return FailFor(rc);
  std::vector<std::string> files;
  for (const auto& e : found)
    if (!e.is_dir) files.push_back(e.name);
  if (files.empty()) return Fail(Message::FileNotFound);

  // The target: a directory, a pattern, or one file.
  DosPath target;
  if (const int rc = dos_.Canonicalize(args.size() > 1 ? args[1] : std::string(), target, true); rc != kDosOk)
    return Fail(Message::InvalidName);
  HostEntry t;
  const int target_state = dos_.Stat(target, t);
  const bool into_directory = target_state == kDosOk && t.is_dir;
  if (!into_directory && target.names.empty()) {
    // A drive's root that is not there.
    if (!dos_.drives().Mapped(target.drive)) return Fail(Message::InvalidDrive);
    return FailFor(target_state);
  }
  const bool pattern = !into_directory && HasWildcards(target.names.back());
  if (!into_directory && !pattern && files.size() > 1) return Fail(Message::TargetNotDirectory);

  DosPath target_dir = target;
  if (!into_directory) target_dir.names.pop_back();
  DosCopyRun run(dos_, source_dir, target_dir);
  int copied = 0;
  int result = 0;
  for (const std::string& name : files) {
    const DosPath from = Child(source_dir, name);
    DosPath to = target;
    if (into_directory) {
      to = Child(target, name);
    } else if (pattern) {
      const std::string new_name = ApplyTargetPattern(name, target.names.back());
      if (new_name.empty()) {
        result = Fail(Message::InvalidName);
        break;
      }
      to.names.back() = new_name;
    }
    Line(from.Text());
    if (to == from) {
      result = Fail(Message::CopyOntoItself);
      break;
    }
    if (const int rc = run.Copy(name, to.names.back()); rc != kDosOk) {
      result = FailFor(rc);
      break;
    }
    ++copied;
  }
  Line(Number("%9lld", copied) + std::string(Text(Message::FilesCopied)));
  return result;
}

int CommandInterpreter::Dir(const Args& args) {
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  DosPath path;
  if (const int rc = dos_.Canonicalize(args.empty() ? std::string() : args[0], path, true); rc != kDosOk)
    return FailFor(rc);
  HostEntry entry;
  const bool whole = path.names.empty() ||
                     (!HasWildcards(path.names.back()) && dos_.Stat(path, entry) == kDosOk && entry.is_dir);
  const std::string pattern = whole ? path.Text() + (path.names.empty() ? "*.*" : "\\*.*") : path.Text();
  std::vector<DosDirEntry> found;
  DosPath dir;
  if (const int rc = dos_.Find(pattern, found, dir, true); rc != kDosOk) return FailFor(rc);
  Line(std::string(Text(Message::VolumeLabel)) + static_cast<char>('A' + dir.drive) +
       std::string(Text(Message::VolumeLabelEnd)));
  Line(std::string(Text(Message::DirectoryOf)) + dir.Text());
  Line("");
  std::vector<DosDirEntry> shown;
  if (whole && !dir.names.empty()) {
    HostEntry self;
    static_cast<void>(dos_.Stat(dir, self));  // only for its time; a failure leaves it 0
    shown.push_back({".", true, false, 0, self.mtime.tv_sec});
    shown.push_back({"..", true, false, 0, self.mtime.tv_sec});
  }
  shown.insert(shown.end(), found.begin(), found.end());
  if (shown.empty()) return Fail(Message::FileNotFound);
  long long files = 0;
  unsigned long long bytes = 0;
  for (const auto& e : shown) {
    const std::string name = e.name == "." || e.name == ".." ? e.name + std::string(12 - e.name.size(), ' ')
                                                             : ListedName(e.name);
    std::string size = e.is_dir ? std::string(Text(Message::DirEntryDir)) + "    " : Number("%10lld", static_cast<long long>(e.size));
    Line(name + " " + size + " " + Stamp(e.mtime));
    ++files;
    if (!e.is_dir) bytes += e.size;
  }
  Line(Number("%9lld", files) + std::string(Text(Message::FilesTotal)) +
       Number("%14lld", static_cast<long long>(bytes)) + std::string(Text(Message::Bytes)));
  const std::int64_t free = dos_.DiskFree(dir.drive + 1);
  Line(Number("%33lld", free < 0 ? 0 : free) + std::string(Text(Message::BytesFree)));
  return 0;
}

int CommandInterpreter::Type(const Args& args) {
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  if (HasWildcards(args[0])) return Fail(Message::InvalidName);
  DosFile file;
  if (const int rc = dos_.Open(args[0], kAccessRead, file); rc != kDosOk) return FailFor(rc);
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    std::size_t got = 0;
    if (file.Read(buffer.data(), buffer.size(), got) != kDosOk) return Fail(Message::ReadError);
    if (got == 0) break;
    const std::string_view chunk(buffer.data(), got);
    const std::size_t z = chunk.find('\x1a');  // Ctrl-Z ends a text
    Write(chunk.substr(0, z));
    if (z != std::string_view::npos) break;
  }
  return 0;
}

int CommandInterpreter::Delete(const Args& args) {
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  DosPath path;
  if (const int rc = dos_.Canonicalize(args[0], path, true); rc != kDosOk) return FailFor(rc);
  HostEntry entry;
  const bool whole = path.names.empty() ||
                     (!HasWildcards(path.names.back()) && dos_.Stat(path, entry) == kDosOk && entry.is_dir);
  const std::string pattern = whole ? path.Text() + (path.names.empty() ? "*.*" : "\\*.*") : path.Text();
  std::vector<DosDirEntry> found;
  DosPath dir;
  if (const int rc = dos_.Find(pattern, found, dir); rc != kDosOk) return FailFor(rc);
  int result = 0;
  int deleted = 0;
  for (const auto& e : found) {
    if (e.is_dir) continue;
    if (const int rc = dos_.Delete(Join(dir, e.name)); rc != kDosOk)
      result = FailFor(rc);
    else
      ++deleted;
  }
  if (deleted == 0 && result == 0) return Fail(Message::FileNotFound);
  return result;
}

int CommandInterpreter::Echo(std::string_view rest) {
  if (rest.empty()) {
    Line(Text(Message::EchoOn));
    return 0;
  }
  const std::string word = DosUpper(rest.substr(1));
  if (word == "ON" || word == "OFF") return 0;
  Line(rest.substr(1));
  return 0;
}

int CommandInterpreter::Version() {
  Line("");
  Line(std::string(Text(Message::Version)) + KDV_VERSION);
  Line("");
  return 0;
}

}  // namespace kdv
