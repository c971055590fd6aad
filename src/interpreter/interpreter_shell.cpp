// The command line around the commands: pipes and redirections, the
// question about a drive that is not ready, the prompt, and the commands on
// the interpreter's own settings (environment, date and time, switches).
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "interpreter/arguments.h"
#include "interpreter/interpreter.h"
#include "interpreter/shell_helpers.h"
#include "platform/msdos/pending_file.h"
#include "platform/msdos/printer_port.h"

namespace kdv {
namespace {

constexpr char kCtrlZ = '\x1a';

// The names a stage redirects to: "<" input, ">" output, ">>" output
// appended.
struct Redirections {
  std::string in, out;
  bool append = false;
};

bool EndsRedirectName(char c) { return IsDelimiter(c) || c == '<' || c == '>' || c == '|'; }

// Takes the redirections with their names out of a stage's text; false when
// an operator has no name. A later one of a kind wins, as in DOS.
bool TakeRedirections(std::string_view stage, std::string& command, Redirections& r) {
  for (std::size_t i = 0; i < stage.size();) {
    const char c = stage[i];
    if (c != '<' && c != '>') {
      command += c;
      ++i;
      continue;
    }
    const bool append = c == '>' && i + 1 < stage.size() && stage[i + 1] == '>';
    i += append ? 2 : 1;
    while (i < stage.size() && IsBlank(stage[i])) ++i;
    const std::size_t start = i;
    while (i < stage.size() && !EndsRedirectName(stage[i])) ++i;
    if (i == start) return false;
    const std::string name(stage.substr(start, i - start));
    if (c == '<') {
      r.in = name;
    } else {
      r.out = name;
      r.append = append;
    }
  }
  return true;
}

// Lines from a stream of bytes, each without its CR LF; a last line without
// an end counts.
class LineReader {
 public:
  using Read = std::function<std::size_t(char*, std::size_t)>;  // 0 at the end
  explicit LineReader(Read read) : read_(std::move(read)) {}
  bool Next(std::string& line) {
    for (;;) {
      const std::size_t lf = buffer_.find('\n', pos_);
      if (lf != std::string::npos || ended_) {
        if (lf == std::string::npos && pos_ >= buffer_.size()) return false;
        const std::size_t end = lf == std::string::npos ? buffer_.size() : lf;
        line = buffer_.substr(pos_, end - pos_);
        pos_ = lf == std::string::npos ? end : lf + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      buffer_.erase(0, pos_);
      pos_ = 0;
      char chunk[4096];
      const std::size_t n = read_(chunk, sizeof chunk);
      if (n == 0)
        ended_ = true;
      else
        buffer_.append(chunk, n);
    }
  }

 private:
  Read read_;
  std::string buffer_;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

CommandInterpreter::Input ReaderInput(LineReader::Read read) {
  auto reader = std::make_shared<LineReader>(std::move(read));
  return [reader](std::string& line) { return reader->Next(line); };
}

const char* const kWeekdays[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};

std::tm LocalTime(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// "Mo 04.01.2027"
std::string DateText(const std::tm& tm) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %02d.%02d.%04d", kWeekdays[tm.tm_wday % 7], tm.tm_mday, tm.tm_mon + 1,
                tm.tm_year + 1900);
  return buf;
}

// "9:05:07,00": the host's clock tells no hundredths here.
std::string TimeText(const std::tm& tm) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d,00", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// Numbers separated by any of `separators`, at most `max` of them.
bool Numbers(std::string_view text, std::string_view separators, std::size_t max, std::vector<int>& out) {
  out.clear();
  std::size_t i = 0;
  while (i <= text.size()) {
    int value = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 5)
      value = value * 10 + (text[i++] - '0'), ++digits;
    if (digits == 0) return false;
    out.push_back(value);
    if (i == text.size()) break;
    if (separators.find(text[i]) == std::string_view::npos || out.size() == max) return false;
    ++i;
  }
  return !out.empty() && out.size() <= max;
}

// A date as DOS takes it: day, month and year (80..99 are 19xx, 0..79
// 20xx), from 1.1.1980 to 31.12.2099.
bool ValidDate(std::string_view text) {
  std::vector<int> n;
  if (!Numbers(text, ".-/", 3, n) || n.size() != 3) return false;
  int year = n[2];
  if (year < 100) year += year >= 80 ? 1900 : 2000;
  if (year < 1980 || year > 2099 || n[1] < 1 || n[1] > 12 || n[0] < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return n[0] <= kDays[n[1] - 1] + (n[1] == 2 && leap ? 1 : 0);
}

// A time: hours, and optionally minutes, seconds and hundredths.
bool ValidTime(std::string_view text) {
  std::vector<int> n;
  if (!Numbers(text, ":.,", 4, n)) return false;
  const int limits[] = {24, 60, 60, 100};
  for (std::size_t i = 0; i < n.size(); ++i)
    if (n[i] >= limits[i]) return false;
  return true;
}

}  // namespace

int CommandInterpreter::Run(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  std::vector<std::string_view> stages;
  for (std::size_t start = 0;;) {
    const std::size_t bar = line.find('|', start);
    stages.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  if (stages.size() == 1) return RunStage(stages[0], nullptr, nullptr);
  for (std::string_view stage : stages)
    if (TrimDelimiters(stage).empty()) return Fail(Message::SyntaxError);
  // Each command's output goes into a temporary host file that the next one
  // reads, as DOS piped; the files vanish when closed.
  int result = 0;
  std::FILE* in = nullptr;
  for (std::size_t k = 0; k < stages.size() && !exit_requested_; ++k) {
    std::FILE* out = nullptr;
    if (k + 1 < stages.size() && (out = std::tmpfile()) == nullptr) {
      result = Fail(Message::FileCreationError);
      break;
    }
    if (in) std::rewind(in);
    result = RunStage(stages[k], in, out);
    if (in) std::fclose(in);
    in = out;
  }
  if (in) std::fclose(in);
  return result;
}

int CommandInterpreter::RunStage(std::string_view stage, std::FILE* piped_in, std::FILE* piped_out) {
  Redirections r;
  std::string command;
  if (!TakeRedirections(stage, command, r)) return Fail(Message::SyntaxError);
  const Input saved_in = in_;
  const Output saved_out = out_;
  auto restore = [&] {
    in_ = saved_in;
    out_ = saved_out;
  };

  if (!r.in.empty()) {
    DosPath path;
    if (const int rc = dos_.Canonicalize(r.in, path); rc != kDosOk) return FailFor(rc);
    if (const DosDevice d = DeviceAt(path); d != DosDevice::kNone) {
      if (const int rc = DeviceDirectory(path); rc != kDosOk) return FailFor(rc);
      if (d == DosDevice::kNul)
        in_ = [](std::string&) { return false; };
      else if (d != DosDevice::kCon)
        return Fail(Message::DeviceNotReady);
    } else {
      auto file = std::make_shared<DosFile>();
      if (const int rc = dos_.Open(path.Text(), kAccessRead, *file); rc != kDosOk) return FailFor(rc);
      in_ = ReaderInput([file](char* buffer, std::size_t size) {
        std::size_t got = 0;
        return file->Read(buffer, size, got) == kDosOk ? got : 0;
      });
    }
  } else if (piped_in) {
    in_ = ReaderInput([piped_in](char* buffer, std::size_t size) { return std::fread(buffer, 1, size, piped_in); });
  }

  // Output into a file takes the file's place only when the command has
  // ended: a failed write leaves what was there.
  std::optional<PendingFile> file;
  DosDevice out_device = DosDevice::kNone;
  int write_error = 0, printer_error = 0;
  if (!r.out.empty()) {
    DosPath path;
    if (dos_.Canonicalize(r.out, path) != kDosOk || path.names.empty()) {
      restore();
      return Fail(Message::FileCreationError);
    }
    out_device = DeviceAt(path);
    if (out_device != DosDevice::kNone) {
      if (const int rc = DeviceDirectory(path); rc != kDosOk) {
        restore();
        return FailFor(rc);
      }
      if (out_device == DosDevice::kNul) {
        out_ = [](std::string_view) {};
      } else if (IsPrinter(out_device)) {
        out_ = [this, &printer_error](std::string_view bytes) {
          if (printer_error == 0 && !bytes.empty()) printer_error = Printer().Write(bytes);
        };
      } else if (out_device != DosDevice::kCon) {
        restore();
        return Fail(Message::DeviceNotReady);
      }
    } else {
      file.emplace(dos_.drives());
      if (const int rc = dos_.BeginFile(path, *file); rc != kDosOk) {
        restore();
        return rc == kDosDriveNotReady ? Fail(Message::DriveNotReady) : Fail(Message::FileCreationError);
      }
      if (r.append) {
        // The old content first, without the Ctrl-Z that ended it.
        DosFile old;
        if (dos_.Open(path.Text(), kAccessRead, old) == kDosOk) {
          std::string buffer(64 * 1024, '\0'), held;
          for (;;) {
            std::size_t got = 0;
            if (const int rc = old.Read(buffer.data(), buffer.size(), got); rc != kDosOk) {
              restore();
              return FailFor(rc);
            }
            if (got == 0) break;
            if (!held.empty() && (write_error = file->Write(held)) != 0) break;
            held.assign(buffer.data(), got);
          }
          if (!held.empty() && held.back() == kCtrlZ) held.pop_back();
          if (write_error == 0) write_error = file->Write(held);
        }
      }
      out_ = [&file, &write_error](std::string_view bytes) {
        if (write_error == 0) write_error = file->Write(bytes);
      };
    }
  } else if (piped_out) {
    out_ = [piped_out](std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), piped_out); };
  }

  const int result = RunCommand(command);
  restore();
  if (IsPrinter(out_device)) Printer().EndJob();
  if (printer_error != 0) return FailForDevice(printer_error);
  if (piped_out && (std::fflush(piped_out) != 0 || std::ferror(piped_out))) return Fail(Message::FileCreationError);
  if (file) {
    if (write_error != 0) return FailFor(write_error);
    if (const int rc = file->Commit(); rc != kDosOk) return FailFor(rc);
  }
  return result;
}

int CommandInterpreter::DriveReady(int drive) {
  DriveTable& drives = dos_.drives();
  if (!interactive_ || !drives.Mapped(drive) || drives.Ready(drive)) return 0;
  for (;;) {
    Line("");
    Line(std::string(Text(Message::NotReadyReading)) + static_cast<char>('A' + drive));
    const std::optional<char> c = AskLetter(Text(Message::AbortRetryIgnore));
    if (!c) return 1;  // nobody to answer: abort
    if (*c == 'A') return 1;
    if (*c == 'I') return 0;  // the command goes on and meets the failure itself
    if (*c == 'W' && drives.Ready(drive)) return 0;
  }
}

// ------------------------------------------------------------------- prompt

std::string CommandInterpreter::Prompt() const {
  std::string prompt = dos_.GetEnv("PROMPT");
  if (prompt.empty()) prompt = "$P$G";
  std::string out;
  const std::tm now = LocalTime(clock_());
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    if (prompt[i] != '$' || i + 1 == prompt.size()) {
      out += prompt[i];
      continue;
    }
    switch (DosUpper(prompt[++i])) {
      case 'P': out += dos_.CurrentDirectory(0); break;
      case 'N': out += static_cast<char>('A' + dos_.CurrentDrive()); break;
      case 'G': out += '>'; break;
      case 'L': out += '<'; break;
      case 'B': out += '|'; break;
      case 'Q': out += '='; break;
      case '$': out += '$'; break;
      case 'T': out += TimeText(now); break;
      case 'D': out += DateText(now); break;
      case 'V': out += std::string(Text(Message::Version)) + KDV_VERSION; break;
      case 'H': out += '\b'; break;
      case 'E': out += '\x1b'; break;
      case '_': out += "\r\n"; break;
      default: break;  // an unknown code shows nothing
    }
  }
  return out;
}

// ------------------------------------------------------------ environment

int CommandInterpreter::Rem(std::string_view) { return 0; }

int CommandInterpreter::Set(std::string_view rest) {
  while (!rest.empty() && IsDelimiter(rest.front()) && rest.front() != '=') rest.remove_prefix(1);
  if (rest.empty()) {
    for (const auto& [name, value] : dos_.environment()) Line(name + "=" + value);
    return 0;
  }
  const std::size_t eq = rest.find('=');
  if (eq == std::string_view::npos || eq == 0) return Fail(Message::SyntaxError);
  const std::string name = DosUpper(rest.substr(0, eq));
  const std::string value(rest.substr(eq + 1));
  // "=" ends a name, so no value may hold one.
  if (value.find('=') != std::string::npos) return Fail(Message::SyntaxError);
  if (value.empty())
    dos_.UnsetEnv(name);
  else
    dos_.SetEnv(name, value);
  return 0;
}

int CommandInterpreter::Path(std::string_view rest) {
  while (!rest.empty() && (IsBlank(rest.front()) || rest.front() == '=')) rest.remove_prefix(1);
  if (rest.empty()) {
    const std::string path = dos_.GetEnv("PATH");
    Line(path.empty() ? std::string(Text(Message::NoPath)) : "PATH=" + path);
    return 0;
  }
  if (rest == ";")
    dos_.UnsetEnv("PATH");
  else
    dos_.SetEnv("PATH", DosUpper(rest));
  return 0;
}

int CommandInterpreter::PromptCommand(std::string_view rest) {
  if (!rest.empty()) rest.remove_prefix(1);  // the delimiter after the name
  if (TrimDelimiters(rest).empty())
    dos_.UnsetEnv("PROMPT");
  else
    dos_.SetEnv("PROMPT", std::string(rest));
  return 0;
}

// ------------------------------------------------------------ date and time

int CommandInterpreter::Date(std::string_view rest) {
  return AskClock(rest, DateText(LocalTime(clock_())), Message::DateNow, Message::DateAsk, Message::InvalidDate,
                  &ValidDate);
}

int CommandInterpreter::Time(std::string_view rest) {
  return AskClock(rest, TimeText(LocalTime(clock_())), Message::TimeNow, Message::TimeAsk, Message::InvalidTime,
                  &ValidTime);
}

// DATE and TIME: show the value, then take a new one from the argument or
// from the user until it is valid or nothing is typed. The host's clock is
// never set; a valid value is answered with that.
int CommandInterpreter::AskClock(std::string_view rest, const std::string& now, Message now_text, Message ask,
                                 Message invalid, bool (*valid)(std::string_view)) {
  std::string given(TrimDelimiters(rest));
  if (given.empty()) Line(std::string(Text(now_text)) + now);
  for (;;) {
    if (given.empty()) {
      Write(Text(ask));
      if (!in_ || !in_(given)) {
        Line("");
        return 0;
      }
      given = std::string(TrimDelimiters(given));
      if (given.empty()) return 0;
    }
    if (valid(given)) return Fail(Message::ClockNotChanged);
    Line(Text(invalid));
    given.clear();
  }
}

// --------------------------------------------------------- VERIFY and BREAK

int CommandInterpreter::OnOff(std::string_view rest, bool& flag, Message on, Message off) {
  const Args args = SplitArguments(rest);
  if (args.empty()) {
    Line(Text(flag ? on : off));
    return 0;
  }
  const std::string word = DosUpper(args[0]);
  if (args.size() > 1 || (word != "ON" && word != "OFF")) return Fail(Message::OnOrOff);
  flag = word == "ON";
  return 0;
}

int CommandInterpreter::Verify(std::string_view rest) {
  return OnOff(rest, verify_, Message::VerifyOn, Message::VerifyOff);
}

int CommandInterpreter::Break(std::string_view rest) {
  return OnOff(rest, break_, Message::BreakOn, Message::BreakOff);
}

}  // namespace kdv
