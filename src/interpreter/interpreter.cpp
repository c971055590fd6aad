#include "interpreter/interpreter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "interpreter/arguments.h"
#include "interpreter/help_texts.h"
#include "interpreter/shell_helpers.h"
#include "platform/msdos/printer_port.h"

namespace kdv {
namespace {

constexpr char kCtrlZ = '\x1a';

// The drives a command's arguments name ("A:..."), and the current drive
// when an argument names none or there is none.
std::vector<int> NamedDrives(std::string_view rest, int current) {
  std::vector<int> drives;
  bool current_used = true;
  bool named = false;
  for (const std::string& arg : SplitArguments(rest)) {
    std::size_t start = 0;
    while (start <= arg.size()) {
      const std::size_t plus = std::min(arg.find('+', start), arg.size());
      const std::string_view name = std::string_view(arg).substr(start, plus - start);
      start = plus + 1;
      if (name.empty() || name[0] == '/') continue;
      if (!named) current_used = false;
      named = true;
      const char d = name.size() >= 2 && name[1] == ':' ? DosUpper(name[0]) : '\0';
      if (d >= 'A' && d <= 'Z')
        drives.push_back(d - 'A');
      else
        current_used = true;
    }
  }
  if (current_used) drives.push_back(current);
  return drives;
}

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
  std::string_view help;  // what /? shows
  bool on_drives = true;  // reads or writes a drive (asked about when not ready)
};

// Every command with each of its names: the one place a command is known.
const CommandInterpreter::Command CommandInterpreter::kCommands[] = {
    {"MD", &CommandInterpreter::MakeDir, help::kMd},
    {"MKDIR", &CommandInterpreter::MakeDir, help::kMd},
    {"CD", &CommandInterpreter::ChangeDir, help::kCd},
    {"CHDIR", &CommandInterpreter::ChangeDir, help::kCd},
    {"RD", &CommandInterpreter::RemoveDir, help::kRd},
    {"RMDIR", &CommandInterpreter::RemoveDir, help::kRd},
    {"COPY", &CommandInterpreter::Copy, help::kCopy},
    {"DIR", &CommandInterpreter::Dir, help::kDir},
    {"TYPE", &CommandInterpreter::Type, help::kType},
    {"DEL", &CommandInterpreter::Delete, help::kDel},
    {"ERASE", &CommandInterpreter::Delete, help::kDel},
    {"REN", &CommandInterpreter::Rename, help::kRen},
    {"RENAME", &CommandInterpreter::Rename, help::kRen},
    {"ECHO", &CommandInterpreter::Echo, help::kEcho, false},
    {"VER", &CommandInterpreter::Version, help::kVer, false},
    {"EXIT", &CommandInterpreter::Exit, help::kExit, false},
    {"CLS", &CommandInterpreter::Cls, help::kCls, false},
    {"VOL", &CommandInterpreter::Vol, help::kVol},
    {"REM", &CommandInterpreter::Rem, help::kRem, false},
    {"SET", &CommandInterpreter::Set, help::kSet, false},
    {"PATH", &CommandInterpreter::Path, help::kPath, false},
    {"PROMPT", &CommandInterpreter::PromptCommand, help::kPrompt, false},
    {"DATE", &CommandInterpreter::Date, help::kDate, false},
    {"TIME", &CommandInterpreter::Time, help::kTime, false},
    {"VERIFY", &CommandInterpreter::Verify, help::kVerify, false},
    {"BREAK", &CommandInterpreter::Break, help::kBreak, false},
};

CommandInterpreter::CommandInterpreter(Dos& dos, Output output, Input input, ClearScreen clear)
    : dos_(dos), out_(std::move(output)), in_(std::move(input)), clear_(std::move(clear)), clock_([] {
        return std::time(nullptr);
      }) {}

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

int CommandInterpreter::TooMany(std::string_view extra) {
  Line(std::string(Text(Message::TooManyParameters)) + " - " + std::string(extra));
  return 1;
}

int CommandInterpreter::FailFor(int dos_error) {
  switch (dos_error) {
    case kDosFileNotFound: return Fail(Message::FileNotFound);
    case kDosPathNotFound: return Fail(Message::PathNotFound);
    case kDosDriveNotReady: return Fail(Message::DriveNotReady);
    case kDosWriteFault: return Fail(Message::DiskFull);
    case kDosDataError: return Fail(Message::VerifyFailed);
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

int CommandInterpreter::RunCommand(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty()) return 0;
  // "C:" alone changes the current drive.
  if (line.size() == 2 && line[1] == ':') {
    const char d = DosUpper(line[0]);
    if (d >= 'A' && d <= 'Z' && DriveReady(d - 'A') != 0) return 1;
    return ChangeDrive(line[0]);
  }
  std::size_t end = 0;
  while (end < line.size() && !IsDelimiter(line[end]) && line[end] != '\\' && line[end] != '/' && line[end] != '.' &&
         line[end] != '+')
    ++end;
  const std::string word = DosUpper(line.substr(0, end));
  const std::string_view rest = line.substr(end);
  for (const Command& c : kCommands) {
    if (c.name != word) continue;
    if (rest.find("/?") != std::string_view::npos) {
      std::string text(c.help);
      std::size_t at = 0;
      while ((at = text.find('\n', at)) != std::string::npos) {
        text.replace(at, 1, "\r\n");
        at += 2;
      }
      Line(text);
      return 0;
    }
    if (c.on_drives)
      for (int drive : NamedDrives(rest, dos_.CurrentDrive()))
        if (DriveReady(drive) != 0) return 1;
    return (this->*c.run)(rest);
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

int CommandInterpreter::DirectoryCommand(std::string_view rest, int (Dos::*operation)(std::string_view),
                                         Message failure) {
  const Args args = SplitArguments(rest);
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return TooMany(args[1]);
  const int rc = (dos_.*operation)(args[0]);
  if (rc == kDosDriveNotReady) return Fail(Message::DriveNotReady);
  return rc == kDosOk ? 0 : Fail(failure);
}

int CommandInterpreter::MakeDir(std::string_view rest) {
  return DirectoryCommand(rest, &Dos::MakeDirectory, Message::CannotMakeDirectory);
}

int CommandInterpreter::ChangeDir(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.size() > 1) return TooMany(args[1]);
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
  return DirectoryCommand(rest, &Dos::RemoveDirectory, Message::CannotRemoveDirectory);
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
  bool plus = false;   // sources joined by '+'
  bool touch = false;  // "A+,,": the file gets the current date and time
  // /Y (false) or /-Y (true); unset: COPYCMD, else ask at the prompt.
  std::optional<bool> ask;
};

// One source file or device as COPY reads it.
struct CommandInterpreter::CopyPiece {
  DosPath path;
  DosDevice device = DosDevice::kNone;
  char mode = 0;       // as given on the command line
  bool ascii = false;  // read up to the first Ctrl-Z
  std::string shown;   // the name as typed, the match filled in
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

// Splits COPY's arguments: names separated by blanks, tabs, ',', ';' or '='
// or joined by '+', and
// the switches /A (text: up to the first Ctrl-Z, one Ctrl-Z at the end), /B
// (binary) and /V (verify), each for the name before it and those after.
int CommandInterpreter::ParseCopy(std::string_view rest, CopyLine& line) {
  char mode = 0;
  bool joined = false;
  std::string name;
  auto add = [&]() {
    if (name.empty()) return 0;
    if (!line.sources.empty() && !joined) {
      if (line.target) return TooMany(name);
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
    if (c == '/' && i + 2 < rest.size() && rest[i + 1] == '-' && DosUpper(rest[i + 2]) == 'Y' &&
        (i + 3 == rest.size() || IsDelimiter(rest[i + 3]) || rest[i + 3] == '/')) {
      if (add() != 0) return 1;
      line.ask = true;
      i += 2;
      continue;
    }
    // A slash and one letter: /A, /B, /V or /Y anywhere, any other letter
    // only where a word starts (inside a name, '/' may also separate
    // directories).
    const bool one_letter =
        c == '/' && i + 1 < rest.size() &&
        (i + 2 == rest.size() || IsDelimiter(rest[i + 2]) || rest[i + 2] == '/' || rest[i + 2] == '+');
    const char letter = one_letter ? DosUpper(rest[i + 1]) : '\0';
    const bool is_switch =
        one_letter && (letter == 'A' || letter == 'B' || letter == 'V' || letter == 'Y' || name.empty());
    if (!IsDelimiter(c) && c != '+' && !is_switch) {
      name += c;
      continue;
    }
    if (add() != 0) return 1;
    if (c == '+') {
      if (line.target) return TooMany("+");
      line.plus = joined = true;
      // "+,,": no source follows; the files are only given a new time.
      std::size_t j = i + 1;
      while (j < rest.size() && IsBlank(rest[j])) ++j;
      if (rest.substr(j, 2) == ",,") {
        line.touch = true;
        joined = false;
        i = j + 1;
      }
    } else if (is_switch) {
      const char s = letter;
      ++i;
      if (s == 'A' || s == 'B') {
        mode = s;
        if (line.target)
          line.target->mode = s;
        else if (!line.sources.empty())
          line.sources.back().mode = s;
      } else if (s == 'Y') {
        line.ask = false;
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
      pieces.push_back({path, d, name.mode, true, path.names.back()});
      continue;
    }
    HostEntry entry;
    std::string pattern = path.Text();
    // Names are shown as typed, upper-cased, with each match filled in.
    std::string typed = DosUpper(name.text);
    const bool whole =
        path.names.empty() || (!HasWildcards(path.names.back()) && dos_.Stat(path, entry) == kDosOk && entry.is_dir);
    if (whole) {
      pattern += path.names.empty() ? "*.*" : "\\*.*";
      if (!typed.empty() && typed.back() != '\\' && typed.back() != '/' && typed.back() != ':') typed += '\\';
    } else {
      typed.erase(typed.find_last_of("\\/:") + 1);
    }
    wildcards = wildcards || HasWildcards(pattern);
    std::vector<DosDirEntry> found;
    DosPath dir;
    if (const int rc = dos_.Find(pattern, found, dir, false, true); rc != kDosOk) {
      if (line.plus) continue;
      return FailFor(rc);
    }
    pieces.reserve(pieces.size() + found.size());
    for (const auto& e : found)
      if (!e.is_dir) pieces.push_back({Child(dir, e.name), DosDevice::kNone, name.mode, false, typed + e.name});
  }
  return 0;
}

int CommandInterpreter::Copy(std::string_view rest) {
  CopyLine line;
  // COPYCMD gives /Y or /-Y before the command line does.
  const std::string preset = DosUpper(dos_.GetEnv("COPYCMD"));
  for (const std::string& word : SplitArguments(preset)) {
    if (word == "/Y") line.ask = false;
    if (word == "/-Y") line.ask = true;
  }
  if (ParseCopy(rest, line) != 0) return 1;
  // Only a user at the prompt is asked before a file is overwritten.
  copy_ask_ = interactive_ && line.ask.value_or(true);
  if (line.touch) return Touch(line);
  if (line.plus && line.target && HasWildcards(line.sources.front().text) && HasWildcards(line.target->text))
    return CopyPaired(line);
  // Once the line is understood, every failure ends with the count, as a
  // copy that found nothing does.
  auto none_copied = [this] {
    Line(Number("%9lld", 0) + std::string(Text(Message::FilesCopied)));
    return 1;
  };
  std::vector<CopyPiece> pieces;
  bool wildcards = false;
  if (ExpandSources(line, pieces, wildcards) != 0) return none_copied();
  // Names are shown only when combining or for a pattern.
  copy_show_ = wildcards || line.plus;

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
  if (const int rc = to_device ? DeviceDirectory(target) : kDosOk; rc != kDosOk) {
    FailFor(rc);
    return none_copied();
  }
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
    return none_copied();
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
  const int result = combine ? Combine(pieces, target, target_ascii, copy_show_, copied)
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
    if (copy_show_) Line(piece.shown);
    if (to == piece.path && piece.device == DosDevice::kNone) return Fail(Message::CopyOntoItself);
    if (!MayOverwrite(to)) continue;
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
                                bool show_names, int& copied, bool touch) {
  CopySink sink(*this, target);
  if (!touch && pieces.size() == 1 && pieces[0].path == target && pieces[0].device == DosDevice::kNone)
    return Fail(Message::CopyOntoItself);
  if (!touch && (pieces.empty() || pieces[0].path != target) && show_names && !MayOverwrite(target)) return 0;
  if (sink.Begin() != 0) return 1;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const CopyPiece& piece = pieces[i];
    if (show_names) Line(piece.shown);
    if (i > 0 && piece.path == target && piece.device == DosDevice::kNone) {
      Line(Text(Message::ContentLost));
      continue;
    }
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

// Writes a question and reads one line of answer: its first letter after
// blanks, upper-cased ('\0' for none), or nothing at the end of input.
std::optional<char> CommandInterpreter::AskLetter(std::string_view question) {
  Write(question);
  std::string answer;
  const bool answered = in_ && in_(answer);
  Line("");
  if (!answered) return std::nullopt;
  const std::size_t first = answer.find_first_not_of(" \t");
  return first == std::string::npos ? '\0' : DosUpper(answer[first]);
}

// At the prompt, before a file is overwritten: J this one, N not this one,
// A this and every other one; the end of input is N. True to go on.
bool CommandInterpreter::MayOverwrite(const DosPath& target) {
  if (!copy_ask_ || DeviceAt(target) != DosDevice::kNone) return true;
  HostEntry e;
  if (dos_.Stat(target, e) != kDosOk || e.is_dir) return true;
  for (;;) {
    const std::optional<char> c = AskLetter(target.Text() + std::string(Text(Message::OverwriteQuestion)));
    if (!c) return false;
    if (*c == 'J') return true;
    if (*c == 'N') return false;
    if (*c == 'A') {
      copy_ask_ = false;
      return true;
    }
  }
}

// "COPY /B A+,,": each file is written anew with its own content (as text
// without /B: up to its Ctrl-Z, with one at the end), so it gets the current
// date and time.
int CommandInterpreter::Touch(const CopyLine& line) {
  if (line.target) return TooMany(line.target->text);
  std::vector<CopyPiece> pieces;
  bool wildcards = false;
  if (ExpandSources(line, pieces, wildcards) != 0) return 1;
  copy_show_ = wildcards;
  int copied = 0, result = 0;
  for (CopyPiece& piece : pieces) {
    if (piece.device != DosDevice::kNone) continue;
    piece.ascii = piece.mode != 'B';
    if (copy_show_) Line(piece.shown);
    int one = 0;
    if ((result = Combine({piece}, piece.path, piece.ascii, false, one, true)) != 0) break;
    copied += one;
  }
  if (pieces.empty()) result = Fail(Message::FileNotFound);
  Line(Number("%9lld", copied) + std::string(Text(Message::FilesCopied)));
  return result;
}

// "COPY *.TXT+*.REF *.DOC": each match of the first pattern is combined with
// the files of the later patterns that have its name (A.TXT with A.REF) into
// the target the target pattern gives it (A.DOC).
int CommandInterpreter::CopyPaired(const CopyLine& line) {
  CopyLine first = line;
  first.sources.resize(1);
  std::vector<CopyPiece> firsts;
  bool wildcards = false;
  if (ExpandSources(first, firsts, wildcards) != 0) return 1;
  copy_show_ = true;
  DosPath target;
  if (dos_.Canonicalize(line.target->text, target, true) != kDosOk || target.names.empty())
    return Fail(Message::InvalidName);
  const char target_mode = line.target->mode ? line.target->mode : line.sources.back().mode;
  int copied = 0;
  for (const CopyPiece& lead : firsts) {
    const std::string& name = lead.path.names.back();
    std::vector<CopyPiece> group = {lead};
    for (std::size_t k = 1; k < line.sources.size(); ++k) {
      const CopyName& later = line.sources[k];
      CopyLine one;
      one.plus = true;
      one.sources = {later};
      if (HasWildcards(later.text)) {
        // The later pattern with this file's name filled in.
        std::string text = later.text;
        const std::size_t cut = text.find_last_of("\\/:") + 1;
        DosPath p;
        if (dos_.Canonicalize(text, p, true) != kDosOk || p.names.empty()) continue;
        const std::string filled = ApplyTargetPattern(name, p.names.back());
        if (filled.empty()) continue;
        one.sources[0].text = text.substr(0, cut) + filled;
      }
      std::vector<CopyPiece> found;
      bool more = false;
      if (ExpandSources(one, found, more) != 0) return 1;
      group.insert(group.end(), found.begin(), found.end());
    }
    for (CopyPiece& p : group)
      if (p.device == DosDevice::kNone) p.ascii = p.mode != 'B';
    DosPath to = target;
    to.names.back() = ApplyTargetPattern(name, target.names.back());
    if (to.names.back().empty()) return Fail(Message::InvalidName);
    int one = 0;
    if (const int rc = Combine(group, to, target_mode != 'B', true, one); rc != 0) {
      Line(Number("%9lld", copied) + std::string(Text(Message::FilesCopied)));
      return rc;
    }
    copied += one;
  }
  if (firsts.empty()) Fail(Message::FileNotFound);
  Line(Number("%9lld", copied) + std::string(Text(Message::FilesCopied)));
  return firsts.empty() ? 1 : 0;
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

// ---------------------------------------------------------------------- TYPE

int CommandInterpreter::Type(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return TooMany(args[1]);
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
    const std::optional<char> c = AskLetter(Text(Message::DeleteAllQuestion));
    if (!c) return false;  // nobody to answer: nothing is deleted
    if (*c == 'J') return true;
    if (*c == 'N') return false;
  }
}

// J (true) or N (false) for one file under DEL /P; end of input is N.
bool CommandInterpreter::ConfirmDelete(const DosPath& file) {
  for (;;) {
    const std::optional<char> c = AskLetter(file.Text() + std::string(Text(Message::DeleteQuestion)));
    if (!c) return false;
    if (*c == 'J') return true;
    if (*c == 'N') return false;
  }
}

int CommandInterpreter::Delete(std::string_view rest) {
  // The names, and /P (ask for each file) before, after or stuck to one.
  Args args;
  bool each = false;
  for (const std::string& word : SplitArguments(rest)) {
    std::size_t slash = word.find('/');
    if (slash != 0) args.push_back(word.substr(0, slash));
    while (slash != std::string::npos) {
      const std::size_t next = word.find('/', slash + 1);
      const std::string sw = word.substr(slash, next == std::string::npos ? std::string::npos : next - slash);
      if (DosUpper(sw) != "/P") {
        Line(std::string(Text(Message::InvalidSwitch)) + sw);
        return 1;
      }
      each = true;
      slash = next;
    }
  }
  if (args.empty()) return Fail(Message::ParameterMissing);
  if (args.size() > 1) return TooMany(args[1]);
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
  // Every name of the directory (all '?' once parsed): ask first, unless
  // each file is asked for anyway.
  if (!each && (whole || PatternForm(path.names.back()) == std::string(11, '?')) && !ConfirmDeleteAll()) return 0;
  int result = 0;
  int matched = 0;
  for (const auto& e : found) {
    if (e.is_dir) continue;
    ++matched;
    const DosPath file = Child(dir, e.name);
    if (each && !ConfirmDelete(file)) continue;
    if (const int rc = dos_.Delete(file.Text()); rc != kDosOk) result = FailFor(rc);
  }
  if (matched == 0 && result == 0) return Fail(Message::FileNotFound);
  return result;
}

// Renames files in their directory; the new name is a pattern filled in
// position by position from each old name. Stops at the first failure.
int CommandInterpreter::Rename(std::string_view rest) {
  const Args args = SplitArguments(rest);
  if (args.size() < 2) return Fail(Message::ParameterMissing);
  if (args.size() > 2) return TooMany(args[2]);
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
