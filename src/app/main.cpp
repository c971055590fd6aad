// kormeldavinte-install: the installer on the emulated PC in this terminal.
#include <cstdio>
#include <cstring>

#include "app/installer.h"
#include "platform/msdos/dos.h"
#include "platform/terminal/terminal_session.h"

namespace {

void PrintUsage() {
  std::puts(
      "Aufruf: kormeldavinte-install\n"
      "Startet das Installationsprogramm für KORMELDAVINTE im Verzeichnis der\n"
      "Programmdisketten (dem aktuellen Verzeichnis). Weitere Argumente werden\n"
      "nicht beachtet.\n"
      "\n"
      "  --help     diese Hilfe\n"
      "  --version  die Versionsnummer\n"
      "\n"
      "Umgebung: KORMELDAVINTE_DRIVE_<X>, KORMELDAVINTE_DRIVE_<X>_SIZE,\n"
      "KORMELDAVINTE_LPT1, KORMELDAVINTE_ADAPTER=mono, NO_COLOR, COMSPEC,\n"
      "KORMELDAVINTE_SPEAKER=auto|bell|audio|wav:DATEI|off.");
}

}  // namespace

int main(int argc, char** argv) {
  // Only the two options every Linux user expects; everything else is ignored.
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    PrintUsage();
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("kormeldavinte-install " KDV_VERSION);
    return 0;
  }
  kdv::PcConfig config;
  config.environment = kdv::Dos::HostEnvironment();
  config.start_directory = kdv::Dos::HostWorkingDirectory();
  return kdv::RunOnTerminal([](kdv::Pc& pc) { kdv::Installer(pc).Run(); }, config);
}
