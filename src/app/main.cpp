// kormeldavinte-install: the installer on the emulated PC in this terminal.
#include <getopt.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/installer.h"
#include "app/unattended.h"
#include "platform/base/command_line.h"
#include "platform/base/message_lines.h"
#include "platform/msdos/dos.h"
#include "platform/msdos/install_log.h"
#include "platform/terminal/terminal_session.h"

namespace {

constexpr std::string_view kProgram = "kormeldavinte-install";

constexpr std::string_view kUsage =
    "Aufruf: kormeldavinte-install [-h | --help | -V | --version] [--]\n"
    "Startet das Installationsprogramm für KORMELDAVINTE im Verzeichnis der\n"
    "Programmdisketten (dem aktuellen Verzeichnis). Es braucht ein Terminal\n"
    "von mindestens 80 x 24 Zeichen.\n"
    "\n"
    "  -h, --help     diese Hilfe\n"
    "  -V, --version  die Versionsnummer\n"
    "\n"
    "Umgebung: KORMELDAVINTE_DRIVE_<X>, KORMELDAVINTE_DRIVE_<X>_SIZE,\n"
    "KORMELDAVINTE_LPT1, KORMELDAVINTE_ADAPTER=mono, NO_COLOR, COMSPEC,\n"
    "KORMELDAVINTE_SPEAKER=auto|bell|audio|wav:DATEI|off,\n"
    "KORMELDAVINTE_KEYS=DATEI, KORMELDAVINTE_LOG=DATEI, KORMELDAVINTE_VERIFY=1.\n"
    "Mehr in \"man kormeldavinte-install\".\n";

// Where the sample distribution lies: dist/ beside a program in the build
// tree, share/kormeldavinte/dist below an installed program's prefix; the
// package's place when neither holds it.
std::string SampleDistribution() {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path dir = fs::read_symlink("/proc/self/exe", error).parent_path();
  if (!error) {
    for (const fs::path& candidate : {dir / "dist", dir.parent_path() / "share/kormeldavinte/dist"})
      if (fs::is_regular_file(candidate / "QZ7.DOC", error)) return candidate.lexically_normal().string();
  }
  return "/usr/share/kormeldavinte/dist";
}

// The options, read as GNU programs read them: bundled short options,
// unambiguous abbreviations of the long ones, "--" ending the options. The
// full-screen program takes no other argument: help and version answer at
// once, and anything else is refused before the screen is taken over.
// Returns the exit code when the command line was answered.
std::optional<int> AnswerCommandLine(int argc, char** argv) {
  static const option kOptions[] = {
      {"help", no_argument, nullptr, 'h'}, {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0}};
  opterr = 0;  // the refusal below is the one line
  for (;;) {
    switch (getopt_long(argc, argv, "hV", kOptions, nullptr)) {
      case -1:
        if (optind < argc) return kdv::RefuseArgument(kProgram, argv[optind], false);
        return std::nullopt;
      case 'h': {
        // The directory can be long: the line is wrapped as every message is.
        std::string usage(kUsage);
        for (const std::string& line :
             kdv::WrapMessage("Eine Beispiel-Distribution liegt in " + SampleDistribution() + "."))
          usage += line + "\n";
        return kdv::WriteStandardOutput(kProgram, usage);
      }
      case 'V': return kdv::WriteStandardOutput(kProgram, kdv::VersionText(kProgram));
      default: {
        // A long option is named as written; a short one by its letter,
        // also from within a bundle.
        const std::string_view last = optind > 1 ? argv[optind - 1] : "";
        if (optopt == 0 || last.starts_with("--")) return kdv::RefuseArgument(kProgram, last, true);
        return kdv::RefuseArgument(kProgram, std::string{'-', static_cast<char>(optopt)}, true);
      }
    }
  }
}

// A variable's value, or "" when it is unset.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int Refuse(int code, const std::string& line) {
  kdv::WriteMessage(std::string(kProgram) + ": " + line);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // The character set and the C library's messages (strerror) come from
  // the environment; number formats and the like stay the program's own.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  if (const std::optional<int> answered = AnswerCommandLine(argc, argv)) return *answered;
  kdv::PcConfig config;
  config.environment = kdv::Dos::HostEnvironment();
  config.start_directory = kdv::Dos::HostWorkingDirectory();

  // Unattended runs: replayed keys, the outcome as the exit code, a log.
  const std::string keys_path = Variable(kdv::kKeysVariable);
  kdv::Replay replay;
  if (!keys_path.empty()) {
    kdv::KeyScriptParse parse = kdv::ReadKeyScript(keys_path);
    if (!parse.error.empty()) return Refuse(parse.code, std::string(kdv::kKeysVariable) + "=" + parse.error);
    replay.script = std::move(parse.script);
    replay.ran_out_report =
        std::string(kProgram) + ": " + kdv::kKeysVariable + ": die Tasten endeten vor dem Programm.";
  }
  kdv::InstallLog log;
  if (const std::string log_path = Variable(kdv::kLogVariable); !log_path.empty()) {
    if (const std::string problem = log.Open(log_path); !problem.empty()) return Refuse(1, problem);
  }
  kdv::InstallationOutcome outcome = kdv::InstallationOutcome::kNone;
  bool ended = false;
  const auto program = [&](kdv::Pc& pc) {
    if (log.IsOpen()) {
      pc.log = &log;
      kdv::WriteLogStart(log, pc.dos);
    }
    kdv::Installer installer(pc);
    installer.NoteSampleDistribution(SampleDistribution());
    installer.Run();
    outcome = installer.installation.Outcome();
    ended = true;
  };
  int code = keys_path.empty() ? kdv::RunOnTerminal(program, config) : kdv::RunReplayed(program, config, replay);
  if (!keys_path.empty() && ended && code == 0) code = kdv::OutcomeExitCode(outcome);
  if (log.IsOpen()) {
    log.Write({"exit", std::to_string(code)});
    if (!log.Problem().empty()) Refuse(code, log.Problem());
  }
  return code;
}
