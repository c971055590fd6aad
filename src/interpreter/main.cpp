// kormeldavinte-command: the command interpreter of the emulated DOS.
//   kormeldavinte-command "/C <command>"   runs one command (as the installer does)
//   kormeldavinte-command /C DIR C:\       the same, with the words as arguments
//   kormeldavinte-command                  an interactive prompt until EXIT
//   kormeldavinte-command --help | /? | --version
//
// It speaks code page 437, as a DOS program does. Started by hand (no state
// file handed over) with its output on a terminal, it reads and writes the
// locale's character set instead (UTF-8, Latin-1), so that the German texts
// stay readable.
#include <langinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <clocale>
#include <cstring>
#include <iostream>
#include <string>

#include "interpreter/interpreter.h"
#include "platform/base/codeset.h"
#include "platform/base/command_line.h"
#include "platform/base/cp437.h"
#include "platform/base/message_lines.h"
#include "platform/msdos/dos.h"
#include "platform/msdos/pending_file.h"

namespace {

constexpr std::string_view kProgram = "kormeldavinte-command";

constexpr std::string_view kUsage =
    "Aufruf: kormeldavinte-command [/C Befehl]\n"
    "Der Befehlsinterpreter des nachgebildeten DOS von kormeldavinte-install.\n"
    "\n"
    "  /C Befehl        führt den Befehl aus und endet mit seinem Ergebnis\n"
    "  (ohne Argument)  Eingabeaufforderung bis EXIT\n"
    "  /?, --help       diese Hilfe\n"
    "  --version        die Versionsnummer\n"
    "\n"
    "Die Befehle und die Umgebung beschreibt \"man kormeldavinte-command\".\n";

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The terminal's character set: UTF-8, or a locale's own (Latin-1, ASCII).
// Output goes from code page 437 to it (a character the set lacks as its
// ASCII stand-in), typed text back; the control characters stay as they are.
class TerminalText {
 public:
  TerminalText() : utf8_(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
    const std::array<std::string, 256> local =
        utf8_ ? std::array<std::string, 256>{} : kdv::Cp437InCodeset(nl_langinfo(CODESET));
    for (int ch = 0; ch < 256; ++ch) {
      std::string& out = out_[static_cast<std::size_t>(ch)];
      const auto byte = static_cast<std::uint8_t>(ch);
      if (ch < 0x80) {
        out = std::string(1, static_cast<char>(ch));
      } else if (utf8_) {
        kdv::AppendUtf8(out, kdv::kCp437ToUnicode[byte]);
      } else {
        out = local[byte].empty() ? std::string(1, kdv::AsciiGlyph(byte)) : local[byte];
        if (local[byte].size() == 1) in_[static_cast<unsigned char>(local[byte][0])] = static_cast<char>(ch);
      }
    }
  }
  std::string FromCp437(std::string_view cp437) const {
    std::string out;
    for (char c : cp437) {
      if (static_cast<unsigned char>(c) < 0x80)
        out += c;
      else
        out += out_[static_cast<unsigned char>(c)];
    }
    return out;
  }
  // Characters that code page 437 lacks are dropped.
  std::string ToCp437(const std::string& text) const {
    if (utf8_) return kdv::Utf8ToCp437(text);
    std::string out;
    for (char c : text) {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x80)
        out += c;
      else if (in_[u] != '\0')
        out += in_[u];
    }
    return out;
  }

 private:
  bool utf8_;
  std::array<std::string, 256> out_;
  std::array<char, 256> in_{};
};

// Output collected briefly, so that a COPY of thousands of files does not
// pay one write per name; whoever reads still sees it within a moment.
class OutputBuffer {
 public:
  // terminal: the text for a terminal, or null for code page 437 as it is.
  explicit OutputBuffer(const TerminalText* terminal) : terminal_(terminal) {}
  ~OutputBuffer() { Flush(); }
  void Add(std::string_view bytes) {
    if (terminal_ != nullptr)
      buffer_ += terminal_->FromCp437(bytes);
    else
      buffer_.append(bytes);
    const auto now = std::chrono::steady_clock::now();
    if (buffer_.size() >= 8192 || now - last_ >= std::chrono::milliseconds(30)) Flush();
  }
  void Flush() {
    WriteAll(1, buffer_);
    buffer_.clear();
    last_ = std::chrono::steady_clock::now();
  }

 private:
  const TerminalText* terminal_;
  std::string buffer_;
  std::chrono::steady_clock::time_point last_{};
};

// Every signal that would end the interpreter first removes the file a copy
// was writing: a stopped copy leaves nothing half-written (the old target
// stays as it was). Ctrl-Break shows as ^C, as DOS shows it. The signal then
// ends the program as it would have, so the caller sees how it ended.
void OnStopSignal(int sig) {
  kdv::PendingFile::RemoveNow();
  if (sig == SIGINT) {
    [[maybe_unused]] const ssize_t n = ::write(1, "^C\r\n", 4);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void HandleStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigfillset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF,
                  SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    ::sigaction(sig, &sa, nullptr);
  // Past the file size limit a write fails (and the copy with it) instead of
  // ending the program.
  ::signal(SIGXFSZ, SIG_IGN);
}

// Started by the installer: stopped like any signal that ends it when the
// process that started it dies, so that a wrapper between the installer and
// the interpreter, stopped with the installer, takes the interpreter along.
// A parent gone before the request took hold is seen right after it.
void StopWithParent() {
  const pid_t parent = ::getppid();
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && ::getppid() != parent) ::raise(SIGTERM);
}

// The descriptor of the state file the installer handed over, or -1.
int StateDescriptor(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(text);
}

}  // namespace

int main(int argc, char** argv) {
  // The character set and the C library's messages (strerror) come from
  // the environment; number formats and the like stay the program's own.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // Answered before the DOS starts: they need no drives. A word of two
  // dashes is never a DOS command.
  if (argc == 2) {
    const std::string_view arg = argv[1];
    if (arg == "--help" || arg == "/?") return kdv::WriteStandardOutput(kProgram, kUsage);
    if (arg == "--version") return kdv::WriteStandardOutput(kProgram, kdv::VersionText(kProgram));
  }
  if (argc > 1 && std::string_view(argv[1]).starts_with("--")) return kdv::RefuseArgument(kProgram, argv[1]);
  HandleStopSignals();
  const kdv::Environment env = kdv::Dos::HostEnvironment();
  const auto state = env.find(kdv::kDosStateVariable);
  const int state_fd = StateDescriptor(state == env.end() ? std::string() : state->second);
  const bool terminal = state_fd < 0 && ::isatty(1) == 1;
  if (state_fd >= 0) StopWithParent();

  kdv::Dos dos;
  const std::string problem = dos.Start(env, kdv::Dos::HostWorkingDirectory(), state_fd >= 0);
  if (!problem.empty()) {
    kdv::WriteMessage(std::string(kProgram) + ": " + problem);
    return 1;
  }
  if (state_fd >= 0) dos.LoadState(state_fd);

  const TerminalText terminal_text;
  OutputBuffer output(terminal ? &terminal_text : nullptr);
  auto from_user = [terminal, &terminal_text](const std::string& text) {
    return terminal ? terminal_text.ToCp437(text) : text;
  };
  auto input = [&output, &from_user](std::string& line) {
    output.Flush();  // a question is seen before its answer is read
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line = from_user(line);
    return true;
  };
  // CLS clears a terminal; output that goes elsewhere has no screen to clear.
  auto clear = [&output, terminal] {
    if (terminal) output.Add("\x1b[H\x1b[2J");
  };
  kdv::CommandInterpreter interpreter(
      dos, [&output](std::string_view bytes) { output.Add(bytes); }, input, clear);

  int result = 0;
  interpreter.SetInteractive(argc <= 1);
  if (argc <= 1) {
    std::string line;
    while (!interpreter.ExitRequested()) {
      output.Add(interpreter.Prompt());
      output.Flush();
      if (!std::getline(std::cin, line)) break;
      interpreter.Run(from_user(line));
      output.Add("\r\n");
    }
  } else {
    // The tail as DOS hands it over: "/C " and the command, every blank kept.
    std::string tail = argv[1];
    for (int i = 2; i < argc; ++i) tail += std::string(" ") + argv[i];
    tail = from_user(tail);
    std::string_view command = tail;
    if (command.size() >= 2 && command[0] == '/' && (command[1] == 'C' || command[1] == 'c')) command.remove_prefix(2);
    result = interpreter.Run(command);
  }
  output.Flush();
  for (const std::string& note : interpreter.PrinterNotes().Lines()) kdv::WriteMessage(note);
  if (state_fd >= 0) dos.SaveState(state_fd);
  return result;
}
