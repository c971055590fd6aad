#include "interpreter/interpreter.h"

#include <cstdio>
#include <ctime>
#include <optional>

#include "platform/msdos/printer_port.h"

namespace kdv {
namespace {

constexpr char kCtrlZ = '\x1a';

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
  std::snprintf(buf, sizeof buf, "%02d.%02d.%02d  %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100, tm.tm_hour,
                tm.tm_min);
  return buf;
}

// The device a full path names: its last name is a device's, whatever the
// directories before it (whether they exist is the DOS's to say).
DosDevice DeviceAt(const DosPath& path) { return path.names.empty() ? DosDevice::kNone : DeviceOf(path.names.back()); }

bool IsPrinter(DosDevice d) { return d == DosDevice::kPrn || d == DosDevice::kLpt1; }

}  // namespace

// A device is there only where its directory is: 0, or the DOS error.
int CommandInterpreter::DeviceDirectory(const DosPath& device) {
  DosPath dir = device;
  dir.names.pop_back();
  HostEntry e;
  return dos_.Stat(dir, e) == kDosOk && e.is_dir ? kDosOk : kDosPathNotFound;
}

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

// ------------------------------------------------------------------ commands

struct CommandInterpreter::Command {
  std::string_view name;
  int (CommandInterpreter::*run)(std::string_view rest);
};

// Every command with each of its names: the one place a command is known.
const CommandInterpreter::Command CommandInterpreter::kCommands[] = {
    {"MD", &CommandInterpreter::MakeDir},    {"MKDIR", &CommandInterpreter::MakeDir},
    {"CD", &CommandInterpreter::ChangeDir},  {"CHDIR", &CommandInterpreter::ChangeDir},
    {"RD", &CommandInterpreter::RemoveDir},  {"RMDIR", &CommandInterpreter::RemoveDir},
    {"COPY", &CommandInterpreter::Copy},     {"DIR", &CommandInterpreter::Dir},
    {"TYPE", &CommandInterpreter::Type},     {"DEL", &CommandInterpreter::Delete},
    {"ERASE", &CommandInterpreter::Delete},  {"REN", &CommandInterpreter::Rename},
    {"RENAME", &CommandInterpreter::Rename}, {"ECHO", &CommandInterpreter::Echo},
    {"VER", &CommandInterpreter::Version},   {"EXIT", &CommandInterpreter::Exit},
    {"CLS", &CommandInterpreter::Cls},
};

CommandInterpreter::CommandInterpreter(Dos& dos, Output output, Input input, ClearScreen clear)
    : dos_(dos), out_(std::move(output)), in_(std::move(input)), clear_(std::move(clear)) {}

CommandInterpreter::~CommandInterpreter() = default;

void CommandInterpreter::Line(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 2);
  s.append(text).append("\r\n");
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
    case kDosReadFault: return Fail(Message::ReadError);
    default: return Fail(Message::AccessDenied);
  }
}

int CommandInterpreter::FailForDevice(int printer_error) {
  switch (printer_error) {
    case kPrinterNotReady: return Fail(Message::DeviceNotReady);
    case kPrinterOutOfPaper: return Fail(Message::PrinterOutOfPaper);
    default: return Fail(Message::DeviceWriteFault);
  }
}

int CommandInterpreter::Run(std::string_view line) {
  while (!line.empty() && (IsBlank(line.front()))) line.remove_prefix(1);
  while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty()) return 0;
  // "C:" alone changes the current drive.
  if (line.size() == 2 && line[1] == ':') return ChangeDrive(line[0]);
  std::size_t end = 0;
  while (end < line.size() && !IsBlank(line[end]) && line[end] != '\\' && line[end] != '/' && line[end] != '.') ++end;
  const std::string word = DosUpper(line.substr(0, end));
  for (const Command& c : kCommands)
    if (c.name == word) return (this->*c.run)(line.substr(end));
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

int CommandInterpreter::MakeDir(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  const int rc = dos_.MakeDirectory(args[0]);
  if (rc == kDosDriveNotReady) return Fail(Message::DriveNotReady);
  return rc == kDosOk ? 0 : Fail(Message::CannotMakeDirectory);
}

int CommandInterpreter::ChangeDir(std::string_view rest) {
  const Args args = SplitArguments(rest);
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

int CommandInterpreter::RemoveDir(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  const int rc = dos_.RemoveDirectory(args[0]);
  if (rc == kDosDriveNotReady) return Fail(Message::DriveNotReady);
  return rc == kDosOk ? 0 : Fail(Message::CannotRemoveDirectory);
}

// ---------------------------------------------------------------------- COPY

// A name of the command line with the mode (/A text, /B binary, 0 not
// given) in force for it.
struct CopyName {
  std::string text;
  char mode = 0;
};

struct CommandInterpreter::CopyLine {
  std::vector<CopyName> sources;
  std::optional<CopyName> target;
  bool plus = false;  // sources joined by '+'
};

// One source file or device as COPY reads it.
struct CommandInterpreter::CopyPiece {
  DosPath path;
  DosDevice device = DosDevice::kNone;
  char mode = 0;       // as given on the command line
  bool ascii = false;  // read up to the first Ctrl-Z
};

// Where COPY's bytes go: a device, or a file's new content that takes the
// file's place only when complete.
class CommandInterpreter::CopySink {
 public:
  CopySink(CommandInterpreter& shell, const DosPath& target)
      : shell_(shell), device_(DeviceAt(target)), file_(shell.dos_.drives()), target_(target) {}
  // 0, or the error already reported. Only NUL, CON and the printer take
  // bytes; no other port is attached.
  int Begin() {
    if (device_ == DosDevice::kNone) {
      if (const int rc = shell_.dos_.BeginFile(target_, file_); rc != kDosOk) return shell_.FailFor(rc);
      return 0;
    }
    if (device_ != DosDevice::kNul && device_ != DosDevice::kCon && !IsPrinter(device_))
      return shell_.Fail(Message::DeviceNotReady);
    return 0;
  }
  bool IsDevice() const { return device_ != DosDevice::kNone; }
  // 0, or the error already reported.
  int Write(std::string_view bytes) {
    if (bytes.empty()) return 0;
    switch (device_) {
      case DosDevice::kNone:
        if (const int rc = file_.Write(bytes); rc != kDosOk) return shell_.FailFor(rc);
        return 0;
      case DosDevice::kNul: return 0;
      case DosDevice::kCon: shell_.Write(bytes); return 0;
      default:
        if (const int rc = shell_.Printer().Write(bytes); rc != 0) return shell_.FailForDevice(rc);
        return 0;
    }
  }
  // 0, or the error already reported. An empty file is not made.
  int Finish(bool keep) {
    if (IsPrinter(device_)) shell_.Printer().EndJob();
    if (device_ != DosDevice::kNone || !keep) return 0;
    if (const int rc = file_.Commit(); rc != kDosOk) return shell_.FailFor(rc);
    return 0;
  }

 private:
  CommandInterpreter& shell_;
  DosDevice device_;
  PendingFile file_;
  DosPath target_;
};

PrinterPort& CommandInterpreter::Printer() {
  if (!printer_) printer_ = std::make_unique<PrinterPort>(dos_.GetEnv(kPrinterTargetVariable), printer_notes_);
  return *printer_;
}

std::string CommandInterpreter::ReadConsole() {
  std::string text, line;
  while (in_ && in_(line)) {
    const std::size_t z = line.find(kCtrlZ);
    text += line.substr(0, z);
    if (z != std::string::npos) break;
    text += "\r\n";
  }
  return text;
}

// Splits COPY's arguments: names separated by blanks or joined by '+', and
// the switches /A (text: up to the first Ctrl-Z, one Ctrl-Z at the end), /B
// (binary) and /V (verify), each for the name before it and those after.
int CommandInterpreter::ParseCopy(std::string_view rest, CopyLine& line) {
  char mode = 0;
  bool joined = false;
  std::string name;
  auto add = [&]() {
    if (name.empty()) return 0;
    if (!line.sources.empty() && !joined) {
      if (line.target) return Fail(Message::TooManyParameters);
      line.target = CopyName{name, mode};
    } else {
      line.sources.push_back({name, mode});
    }
    joined = false;
    name.clear();
    return 0;
  };
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    // A slash and one letter: /A, /B or /V anywhere, any other letter only
    // where a word starts (inside a name, '/' may also separate directories).
    const bool one_letter = c == '/' && i + 1 < rest.size() &&
                            (i + 2 == rest.size() || IsBlank(rest[i + 2]) || rest[i + 2] == '/' || rest[i + 2] == '+');
    const char letter = one_letter ? DosUpper(rest[i + 1]) : '\0';
    const bool is_switch = one_letter && (letter == 'A' || letter == 'B' || letter == 'V' || name.empty());
    if (!IsBlank(c) && c != '+' && !is_switch) {
      name += c;
      continue;
    }
    if (add() != 0) return 1;
    if (c == '+') {
      if (line.target) return Fail(Message::TooManyParameters);
      line.plus = joined = true;
    } else if (is_switch) {
      const char s = letter;
      ++i;
      if (s == 'A' || s == 'B') {
        mode = s;
        if (line.target)
          line.target->mode = s;
        else if (!line.sources.empty())
          line.sources.back().mode = s;
      } else if (s != 'V') {  // the host checks every write; /V needs nothing more
        Line(std::string(Text(Message::InvalidSwitch)) + "/" + rest[i]);
        return 1;
      }
    }
  }
  if (add() != 0) return 1;
  if (line.sources.empty()) return Fail(Message::ParameterMissing);
  return 0;
}

// The sources, each expanded: a device, the files a pattern or a directory
// holds, or one file. A missing '+' source is left out, as DOS does. 0, or 1
// with the error reported.
int CommandInterpreter::ExpandSources(const CopyLine& line, std::vector<CopyPiece>& pieces, bool& wildcards) {
  for (const CopyName& name : line.sources) {
    DosPath path;
    if (const int rc = dos_.Canonicalize(name.text, path, true); rc != kDosOk) {
      if (line.plus) continue;
      return FailFor(rc);
    }
    if (const DosDevice d = DeviceAt(path); d != DosDevice::kNone && !HasWildcards(path.names.back())) {
      if (const int rc = DeviceDirectory(path); rc != kDosOk) return FailFor(rc);
      if (name.mode == 'B') return Fail(Message::BinaryFromDevice);
      pieces.push_back({path, d, name.mode, true});
      continue;
    }
    HostEntry entry;
    std::string pattern = path.Text();
    if (path.names.empty() || (!HasWildcards(path.names.back()) && dos_.Stat(path, entry) == kDosOk && entry.is_dir))
      pattern += path.names.empty() ? "*.*" : "\\*.*";
    wildcards = wildcards || HasWildcards(pattern);
    std::vector<DosDirEntry> found;
    DosPath dir;
    if (const int rc = dos_.Find(pattern, found, dir, false, true); rc != kDosOk) {
      if (line.plus) continue;
      return FailFor(rc);
    }
    pieces.reserve(pieces.size() + found.size());
    for (const auto& e : found)
      if (!e.is_dir) pieces.push_back({Child(dir, e.name), DosDevice::kNone, name.mode, false});
  }
  return 0;
}

int CommandInterpreter::Copy(std::string_view rest) {
  CopyLine line;
  if (ParseCopy(rest, line) != 0) return 1;
  std::vector<CopyPiece> pieces;
  bool wildcards = false;
  if (ExpandSources(line, pieces, wildcards) != 0) return 1;

  // The target: a device, a directory, a pattern or one file; `COPY A+B`
  // appends to A.
  std::string target_text = line.target ? line.target->text : std::string();
  if (!line.target && line.plus) {
    target_text = line.sources.front().text;
    if (HasWildcards(target_text)) return Fail(Message::InvalidName);
  }
  DosPath target;
  if (const int rc = dos_.Canonicalize(target_text, target, true); rc != kDosOk) return Fail(Message::InvalidName);
  const bool to_device = DeviceAt(target) != DosDevice::kNone && !HasWildcards(target.names.back());
  if (to_device)
    if (const int rc = DeviceDirectory(target); rc != kDosOk) return FailFor(rc);
  HostEntry t;
  const int target_state = to_device ? kDosOk : dos_.Stat(target, t);
  const bool into_directory = !to_device && target_state == kDosOk && t.is_dir;
  if (!to_device && !into_directory && target.names.empty()) {
    // A drive's root that is not there.
    if (!dos_.drives().Mapped(target.drive)) return Fail(Message::InvalidDrive);
    return FailFor(target_state);
  }
  const bool to_pattern = !to_device && !into_directory && HasWildcards(target.names.back());
  // Several sources for one file or device are combined into it, as text.
  const bool combine = line.plus || (wildcards && !into_directory && !to_pattern);
  if (line.plus && to_pattern) return Fail(Message::InvalidName);
  if (pieces.empty()) {
    Fail(Message::FileNotFound);
    Line(Number("%9lld", 0) + std::string(Text(Message::FilesCopied)));
    return 1;
  }
  // Combining reads text unless /B says otherwise; one file is copied as it
  // is unless /A says otherwise. The target's mode decides the Ctrl-Z at the
  // end.
  for (CopyPiece& p : pieces)
    if (p.device == DosDevice::kNone) p.ascii = combine ? p.mode != 'B' : p.mode == 'A';
  const char target_mode = line.target && line.target->mode ? line.target->mode : line.sources.back().mode;
  bool from_console = false;
  for (const CopyPiece& p : pieces) from_console = from_console || p.device == DosDevice::kCon;
  const bool target_ascii = combine || from_console ? target_mode != 'B' : target_mode == 'A';
  // Combined into a directory: under the first source's name.
  if (combine && into_directory) target = Child(target, pieces.front().path.names.back());
  int copied = 0;
  const int result = combine ? Combine(pieces, target, target_ascii, true, copied)
                             : CopyEach(pieces, target, into_directory, to_pattern, target_ascii, copied);
  Line(Number("%9lld", copied) + std::string(Text(Message::FilesCopied)));
  return result;
}

// One target for each source: in a directory, by a pattern, or one file.
int CommandInterpreter::CopyEach(const std::vector<CopyPiece>& pieces, const DosPath& target, bool into_directory,
                                 bool to_pattern, bool target_ascii, int& copied) {
  if (!into_directory && !to_pattern && pieces.size() > 1) return Fail(Message::TargetNotDirectory);
  DosPath target_dir = target;
  if (!into_directory) target_dir.names.pop_back();
  std::optional<DosCopyRun> run;
  for (const CopyPiece& piece : pieces) {
    const std::string& name = piece.path.names.back();
    DosPath to = into_directory ? Child(target, name) : target;
    if (!into_directory && to_pattern) {
      const std::string new_name = ApplyTargetPattern(name, target.names.back());
      if (new_name.empty()) return Fail(Message::InvalidName);
      to.names.back() = new_name;
    }
    Line(piece.device == DosDevice::kNone ? piece.path.Text() : piece.path.names.back());
    if (to == piece.path && piece.device == DosDevice::kNone) return Fail(Message::CopyOntoItself);
    if (piece.device == DosDevice::kNone && !piece.ascii && !target_ascii && DeviceAt(to) == DosDevice::kNone) {
      // The common case, host-fast.
      if (!run) {
        DosPath source_dir = piece.path;
        source_dir.names.pop_back();
        run.emplace(dos_, source_dir, target_dir);
      }
      if (const int rc = run->Copy(name, to.names.back()); rc != kDosOk) return FailFor(rc);
      ++copied;
      continue;
    }
    int one = 0;
    if (const int rc = Combine({piece}, to, target_ascii, false, one); rc != 0) return rc;
    copied += one;
  }
  return 0;
}

// Every source into one target, in order. A source that is the target
// itself counts only first (`COPY A+B A` appends to A); later on it is left
// out, as DOS leaves it out (DOS has already lost its content by then; here
// the old content stays until the new one is complete).
int CommandInterpreter::Combine(const std::vector<CopyPiece>& pieces, const DosPath& target, bool target_ascii,
                                bool show_names, int& copied) {
  CopySink sink(*this, target);
  if (pieces.size() == 1 && pieces[0].path == target && pieces[0].device == DosDevice::kNone)
    return Fail(Message::CopyOntoItself);
  if (sink.Begin() != 0) return 1;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const CopyPiece& piece = pieces[i];
    if (i > 0 && piece.path == target && piece.device == DosDevice::kNone) continue;
    if (show_names) Line(piece.device == DosDevice::kNone ? piece.path.Text() : piece.path.names.back());
    if (Pour(piece, sink, bytes) != 0) {
      sink.Finish(false);
      return 1;
    }
  }
  // Nothing read at all: no file is made.
  const bool keep = bytes > 0;
  if (keep && target_ascii && !sink.IsDevice())
    if (sink.Write(std::string_view(&kCtrlZ, 1)) != 0) {
      sink.Finish(false);
      return 1;
    }
  if (sink.Finish(keep) != 0) return 1;
  if (keep || sink.IsDevice()) copied = 1;
  return 0;
}

// Reads one source into the sink; 0, or 1 with the error reported.
int CommandInterpreter::Pour(const CopyPiece& piece, CopySink& sink, std::uint64_t& bytes) {
  if (piece.device != DosDevice::kNone) {
    if (piece.device == DosDevice::kNul) return 0;
    if (piece.device != DosDevice::kCon) return Fail(Message::DeviceNotReady);
    const std::string text = ReadConsole();
    bytes += text.size();
    return sink.Write(text);
  }
  DosFile file;
  if (const int rc = dos_.Open(piece.path.Text(), kAccessRead, file); rc != kDosOk) return FailFor(rc);
  std::string buffer(256 * 1024, '\0');
  for (;;) {
    std::size_t got = 0;
    if (file.Read(buffer.data(), buffer.size(), got) != kDosOk) return Fail(Message::ReadError);
    if (got == 0) return 0;
    std::string_view chunk(buffer.data(), got);
    const std::size_t z = piece.ascii ? chunk.find(kCtrlZ) : std::string_view::npos;
    chunk = chunk.substr(0, z);
    bytes += chunk.size();
    if (sink.Write(chunk) != 0) return 1;
    if (z != std::string_view::npos) return 0;
  }
}

// ------------------------------------------------------------ DIR and TYPE

int CommandInterpreter::Dir(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  DosPath path;
  if (const int rc = dos_.Canonicalize(args.empty() ? std::string() : args[0], path, true); rc != kDosOk)
    return FailFor(rc);
  HostEntry entry;
  const bool whole =
      path.names.empty() || (!HasWildcards(path.names.back()) && dos_.Stat(path, entry) == kDosOk && entry.is_dir);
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
    const std::string name =
        e.name == "." || e.name == ".." ? e.name + std::string(12 - e.name.size(), ' ') : ListedName(e.name);
    std::string size =
        e.is_dir ? std::string(Text(Message::DirEntryDir)) + "    " : Number("%10lld", static_cast<long long>(e.size));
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

int CommandInterpreter::Type(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  if (HasWildcards(args[0])) return Fail(Message::InvalidName);
  DosPath path;
  if (const int rc = dos_.Canonicalize(args[0], path); rc != kDosOk) return FailFor(rc);
  if (const DosDevice d = DeviceAt(path); d != DosDevice::kNone) {
    if (const int rc = DeviceDirectory(path); rc != kDosOk) return FailFor(rc);
    if (d == DosDevice::kCon) Write(ReadConsole());
    return d == DosDevice::kCon || d == DosDevice::kNul ? 0 : Fail(Message::DeviceNotReady);
  }
  DosFile file;
  if (const int rc = dos_.Open(path.Text(), kAccessRead, file); rc != kDosOk) return FailFor(rc);
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    std::size_t got = 0;
    if (file.Read(buffer.data(), buffer.size(), got) != kDosOk) return Fail(Message::ReadError);
    if (got == 0) break;
    const std::string_view chunk(buffer.data(), got);
    const std::size_t z = chunk.find(kCtrlZ);  // Ctrl-Z ends a text
    Write(chunk.substr(0, z));
    if (z != std::string_view::npos) break;
  }
  return 0;
}

// ------------------------------------------------------------- DEL and REN

bool CommandInterpreter::ConfirmDeleteAll() {
  Line(Text(Message::DeleteAllWarning));
  for (;;) {
    Write(Text(Message::DeleteAllQuestion));
    std::string answer;
    if (!in_ || !in_(answer)) {
      Line("");
      return false;  // nobody to answer: nothing is deleted
    }
    Line("");
    const std::size_t first = answer.find_first_not_of(" \t");
    const char c = first == std::string::npos ? '\0' : DosUpper(answer[first]);
    if (c == 'J') return true;
    if (c == 'N') return false;
  }
}

int CommandInterpreter::Delete(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return Fail(Message::TooManyParameters);
  DosPath path;
  if (const int rc = dos_.Canonicalize(args[0], path, true); rc != kDosOk) return FailFor(rc);
  if (DeviceAt(path) != DosDevice::kNone && !HasWildcards(path.names.back())) return FailFor(dos_.Delete(path.Text()));
  HostEntry entry;
  // A directory stands for all its files.
  const bool whole =
      path.names.empty() || (!HasWildcards(path.names.back()) && dos_.Stat(path, entry) == kDosOk && entry.is_dir);
  const std::string pattern = whole ? path.Text() + (path.names.empty() ? "*.*" : "\\*.*") : path.Text();
  std::vector<DosDirEntry> found;
  DosPath dir;
  if (const int rc = dos_.Find(pattern, found, dir); rc != kDosOk) return FailFor(rc);
  // Every name of the directory (all '?' once parsed): ask first.
  if ((whole || PatternForm(path.names.back()) == std::string(11, '?')) && !ConfirmDeleteAll()) return 0;
  int result = 0;
  int deleted = 0;
  for (const auto& e : found) {
    if (e.is_dir) continue;
    if (const int rc = dos_.Delete(Child(dir, e.name).Text()); rc != kDosOk)
      result = FailFor(rc);
    else
      ++deleted;
  }
  if (deleted == 0 && result == 0) return Fail(Message::FileNotFound);
  return result;
}

// Renames files in their directory; the new name is a pattern filled in
// position by position from each old name. Stops at the first failure.
int CommandInterpreter::Rename(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.size() < 2) return Fail(Message::ParameterMissing);
  if (args.size() > 2) return Fail(Message::TooManyParameters);
  const std::string& new_text = args[1];
  if (new_text.size() >= 2 && new_text[1] == ':') return Fail(Message::InvalidParameter);
  if (new_text.find_first_of("\\/") != std::string::npos) return Fail(Message::InvalidNameOrNotFound);
  std::string new_pattern;
  if (!CanonicalName(new_text, new_pattern, true)) return Fail(Message::DuplicateOrNotFound);
  DosPath from;
  if (const int rc = dos_.Canonicalize(args[0], from, true); rc != kDosOk)
    return rc == kDosPathNotFound ? FailFor(rc) : Fail(Message::DuplicateOrNotFound);
  if (from.names.empty()) return Fail(Message::DuplicateOrNotFound);
  std::vector<DosDirEntry> found;
  DosPath dir;
  if (const int rc = dos_.Find(from.Text(), found, dir); rc != kDosOk)
    return rc == kDosFileNotFound ? Fail(Message::DuplicateOrNotFound) : FailFor(rc);
  int renamed = 0;
  for (const auto& e : found) {
    if (e.is_dir) continue;
    const std::string new_name = ApplyTargetPattern(e.name, new_pattern);
    if (new_name.empty() || dos_.Rename(Child(dir, e.name), Child(dir, new_name)) != kDosOk)
      return Fail(Message::DuplicateOrNotFound);
    ++renamed;
  }
  return renamed > 0 ? 0 : Fail(Message::DuplicateOrNotFound);
}

// ------------------------------------------------------------------- others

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

int CommandInterpreter::Version(std::string_view) {
  Line("");
  Line(std::string(Text(Message::Version)) + KDV_VERSION);
  Line("");
  return 0;
}

int CommandInterpreter::Exit(std::string_view) {
  exit_requested_ = true;
  return 0;
}

int CommandInterpreter::Cls(std::string_view) {
  if (clear_) clear_();
  return 0;
}

}  // namespace kdv
