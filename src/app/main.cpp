// kormeldavinte-install: the installer on the emulated PC in this terminal.
#include <string_view>

#include "app/installer.h"
#include "platform/base/command_line.h"
#include "platform/msdos/dos.h"
#include "platform/terminal/terminal_session.h"

namespace {

constexpr std::string_view kProgram = "kormeldavinte-install";

constexpr std::string_view kUsage =
    "Aufruf: kormeldavinte-install [-h | --help | -V | --version]\n"
    "Startet das Installationsprogramm für KORMELDAVINTE im Verzeichnis der\n"
    "Programmdisketten (dem aktuellen Verzeichnis). Es braucht ein Terminal\n"
    "von mindestens 80 x 25 Zeichen.\n"
    "\n"
    "  -h, --help     diese Hilfe\n"
    "  -V, --version  die Versionsnummer\n"
    "\n"
    "Umgebung: KORMELDAVINTE_DRIVE_<X>, KORMELDAVINTE_DRIVE_<X>_SIZE,\n"
    "KORMELDAVINTE_LPT1, KORMELDAVINTE_ADAPTER=mono, NO_COLOR, COMSPEC,\n"
    "KORMELDAVINTE_SPEAKER=auto|bell|audio|wav:DATEI|off.\n"
    "Mehr in \"man kormeldavinte-install\".\n";

}  // namespace

int main(int argc, char** argv) {
  // The full-screen program reads no command line: the two options every
  // Linux user expects, and anything else is refused before the screen is
  // taken over.
  if (argc > 1) {
    const std::string_view arg = argv[1];
    if (arg == "-h" || arg == "--help") return kdv::WriteStandardOutput(kProgram, kUsage);
    if (arg == "-V" || arg == "--version")
      return kdv::WriteStandardOutput(kProgram, "kormeldavinte-install " KDV_VERSION "\n");
    return kdv::RefuseArgument(kProgram, arg);
  }
  kdv::PcConfig config;
  config.environment = kdv::Dos::HostEnvironment();
  config.start_directory = kdv::Dos::HostWorkingDirectory();
  return kdv::RunOnTerminal([](kdv::Pc& pc) { kdv::Installer(pc).Run(); }, config);
}
