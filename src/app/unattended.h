#pragma once
// What a run without a person adds to the installer: the outcome of the
// installation as the exit code when keys are replayed, and the beginning
// of the installation log.
#include "app/installation.h"
#include "platform/msdos/dos.h"
#include "platform/msdos/install_log.h"

namespace kdv {

inline constexpr const char* kKeysVariable = "KORMELDAVINTE_KEYS";

// Exit codes of a replayed run that ended normally.
inline constexpr int kExitInstalled = 0;
inline constexpr int kExitInstallationFailed = 20;
inline constexpr int kExitNoInstallation = 21;

int OutcomeExitCode(InstallationOutcome outcome);

// The log's first lines: the program and its version, the time (UTC), and
// every drive with its host directory.
void WriteLogStart(InstallLog& log, Dos& dos);

}  // namespace kdv
