#include "app/unattended.h"

#include <ctime>
#include <string>

namespace kdv {

int OutcomeExitCode(InstallationOutcome outcome) {
  switch (outcome) {
    case InstallationOutcome::kSucceeded: return kExitInstalled;
    case InstallationOutcome::kFailed: return kExitInstallationFailed;
    case InstallationOutcome::kNone: break;
  }
  return kExitNoInstallation;
}

void WriteLogStart(InstallLog& log, Dos& dos) {
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  if (const std::tm* utc = std::gmtime(&now)) std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", utc);
  log.Write({"start", "kormeldavinte-install " KDV_VERSION, when});
  for (int d = 0; d < kDosDrives; ++d) {
    if (!dos.drives().Mapped(d)) continue;
    log.Write({"drive", std::string{static_cast<char>('A' + d), ':'}, dos.drives().drive(d).root});
  }
}

}  // namespace kdv
