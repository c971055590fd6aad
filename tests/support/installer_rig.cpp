#include "support/installer_rig.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/cp437.h"

namespace kdv {

InstallerRig::InstallerRig(const InstallerRigOptions& options) {
  const std::string start = options.start_subdirectory.empty() ? a_drive.path()
                                                               : a_drive.Mkdir(options.start_subdirectory);
  if (options.copy_distribution)
    for (const auto& entry : std::filesystem::directory_iterator(KDV_BINARY_DIR "/dist"))
      std::filesystem::copy_file(entry.path(), start + "/" + entry.path().filename().string());
  // The wrapper logs the command tail, then hands it to the real interpreter.
  const std::string wrapper = work / "command.sh";
  std::ofstream(wrapper) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (work / "commands.log") << "'\n"
                         << (options.skip_copy ? "case \"$1\" in '/C COPY'*) exit 0;; esac\n" : "")
                         << "exec '" KDV_BINARY_DIR "/kormeldavinte-command' \"$@\"\n";
  chmod(wrapper.c_str(), 0755);
  PcConfig config;
  config.environment = {{"KORMELDAVINTE_DRIVE_A", a_drive.path()},
                        {"KORMELDAVINTE_DRIVE_C", c_drive.path()},
                        {"KORMELDAVINTE_DRIVE_D", d_drive.path()},
                        {"KORMELDAVINTE_LPT1", work / "printer.out"},
                        {"COMSPEC", wrapper}};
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

std::string InstallerRig::Text(int col, int row, int length) const {
  std::string bytes;
  for (int c = col; c < col + length && c <= kScreenColumns; ++c) bytes += static_cast<char>(pc->video.Char(c, row));
  return Cp437ToUtf8(bytes);
}

bool InstallerRig::Showed(int col, int row, const std::string& utf8) const {
  const std::string want = Utf8ToCp437(utf8);
  for (const VideoBuffer& v : waits) {
    std::string got;
    for (int c = col; c < col + static_cast<int>(want.size()) && c <= kScreenColumns; ++c)
      got += static_cast<char>(v.Char(c, row));
    if (got == want) return true;
  }
  return false;
}

}  // namespace kdv

namespace kdv {

bool InstallerRig::ShowedOnRow(int row, const std::string& utf8) const {
  const std::string want = Utf8ToCp437(utf8);
  for (const VideoBuffer& v : waits) {
    std::string got;
    for (int c = 1; c <= kScreenColumns; ++c) got += static_cast<char>(v.Char(c, row));
    if (got.find(want) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kdv
