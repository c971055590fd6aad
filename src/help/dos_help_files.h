#pragma once
// The help file on the emulated DOS: full-path expansion against the current
// drive and directory, the system's existence test, and the file's bytes.
#include "dos/dos_services.h"
#include "help/help_system.h"
#include "platform/machine/pc.h"

namespace kdv {

class DosHelpFiles : public HelpFileAccess {
 public:
  DosHelpFiles(Pc& pc, DosServices& services) : pc_(pc), services_(services) {}

  std::string FullPath(std::string_view name) override;
  bool FileExists(std::string_view path) override;
  int OpenForReading(std::string_view path, TextFile& file) override;

 private:
  Pc& pc_;
  DosServices& services_;
};

}  // namespace kdv
