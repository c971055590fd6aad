#include "support/installer_rig.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/cp437.h"

namespace kdv {

void CopyDistribution(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(KDV_BINARY_DIR "/dist"))
    std::filesystem::copy_file(entry.path(), dir + "/" + entry.path().filename().string());
}

void WriteCommandWrapper(const std::string& path, const std::string& log, const std::string& separator,
                         bool skip_copy) {
  std::ofstream(path) << "#!/bin/sh\nprintf '%s" << separator << "' \"$1\" >> '" << log << "'\n"
                      << (skip_copy ? "case \"$1\" in '/C COPY'*) exit 0;; esac\n" : "")
                      << "exec '" KDV_BINARY_DIR "/kormeldavinte-command' \"$@\"\n";
  chmod(path.c_str(), 0755);
}

Environment InstallerEnvironment(const std::string& a, const std::string& c, const std::string& d,
                                 const std::string& printer, const std::string& comspec) {
  return {{"KORMELDAVINTE_DRIVE_A", a},
          {"KORMELDAVINTE_DRIVE_C", c},
          {"KORMELDAVINTE_DRIVE_D", d},
          {"KORMELDAVINTE_LPT1", printer},
          {"COMSPEC", comspec}};
}

InstallerRig::InstallerRig(const InstallerRigOptions& options) {
  const std::string start =
      options.start_subdirectory.empty() ? a_drive.path() : a_drive.Mkdir(options.start_subdirectory);
  if (options.copy_distribution) CopyDistribution(start);
  const std::string wrapper = work / "command.sh";
  WriteCommandWrapper(wrapper, work / "commands.log", "\\n", options.skip_copy);
  PcConfig config;
  config.environment =
      InstallerEnvironment(a_drive.path(), c_drive.path(), d_drive.path(), work / "printer.out", wrapper);
  for (const auto& [k, v] : options.extra) config.environment[k] = v;
  config.start_directory = start;
  config.monochrome = options.monochrome;
  pc = std::make_unique<Pc>(display, script, speaker, clock, config);
  installer = std::make_unique<Installer>(*pc);
  script.on_wait = [this] { waits.push_back(pc->video); };
}

std::vector<std::string> InstallerRig::Commands() const {
  std::vector<std::string> out;
  std::istringstream in(test::ReadFile(work / "commands.log"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string InstallerRig::Text(int col, int row, int length) const { return CellText(pc->video, col, row, length); }

bool InstallerRig::Showed(int col, int row, const std::string& utf8) const {
  const std::string want = Utf8ToCp437(utf8);
  for (const VideoBuffer& v : waits)
    if (CellBytes(v, col, row, static_cast<int>(want.size())) == want) return true;
  return false;
}

}  // namespace kdv

namespace kdv {

bool InstallerRig::ShowedOnRow(int row, const std::string& utf8) const {
  const std::string want = Utf8ToCp437(utf8);
  for (const VideoBuffer& v : waits)
    if (CellBytes(v, 1, row, kScreenColumns).find(want) != std::string::npos) return true;
  return false;
}

}  // namespace kdv
