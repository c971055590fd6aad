#include "app/unattended.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/installer_rig.h"

namespace kdv {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  EXPECT_EQ(start, text.size()) << "the last line is not ended";
  return out;
}

// Installations one after another; the outcome after each.
TEST(Unattended, TheLastInstallationThatEndedDecidesTheExitCode) {
  const std::vector<KeyCode> success = {KeyEnter, KeyEnter, 'J'};
  const std::vector<KeyCode> failure = {'E', KeyEnter, KeyEnter, 'J', KeyEsc};  // E: has no space
  const std::vector<KeyCode> cancel = {KeyEsc};
  const struct {
    std::vector<std::vector<KeyCode>> runs;
    int code;
  } cases[] = {
      {{}, kExitNoInstallation},
      {{cancel}, kExitNoInstallation},
      {{success}, kExitInstalled},
      {{failure}, kExitInstallationFailed},
      {{success, failure}, kExitInstallationFailed},
      {{failure, success}, kExitInstalled},
      {{success, cancel}, kExitInstalled},
  };
  for (const auto& c : cases) {
    InstallerRig rig;
    rig.installer->Start();
    for (const auto& keys : c.runs) {
      for (KeyCode k : keys) rig.Press(k);
      rig.installer->installation.RunInstallation();
    }
    EXPECT_EQ(rig.script.pending(), 0u);
    EXPECT_EQ(OutcomeExitCode(rig.installer->installation.Outcome()), c.code) << c.runs.size();
  }
}

TEST(Unattended, TheLogHasTheStartEveryCommandAndTheBox) {
  InstallerRig rig;
  InstallLog log;
  ASSERT_EQ(log.Open(rig.work / "install.log"), "");
  rig.pc->log = &log;
  WriteLogStart(log, rig.pc->dos);
  rig.installer->Start();
  rig.Press({KeyEnter, KeyEnter, 'J'});
  rig.installer->installation.RunInstallation();
  rig.Press({'D', KeyEnter, KeyCtrlY});
  rig.Type("ABCDEFGHIJ\\..\\..\\X");
  rig.Press({KeyEnter, 'J', KeyEsc});
  rig.installer->installation.RunInstallation();

  const std::vector<std::string> lines = Lines(test::ReadFile(rig.work / "install.log"));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("start\tkormeldavinte-install " KDV_VERSION "\t20", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "drive\tA:\t" + std::filesystem::canonical(rig.a_drive.path()).string());
  EXPECT_EQ(lines[2], "drive\tC:\t" + std::filesystem::canonical(rig.c_drive.path()).string());
  EXPECT_EQ(lines[3], "drive\tD:\t" + std::filesystem::canonical(rig.d_drive.path()).string());
  const std::vector<std::string> rest(lines.begin() + 4, lines.end());
  const std::vector<std::string> want = {
      "command\tMD C:\\WQZ7",
      "command-exit\t0",
      "command\tC:",
      "command-exit\t0",
      "command\tCD C:\\WQZ7",
      "command-exit\t0",
      "command\tCOPY A:\\*.*    C:\\WQZ7",
      "command-exit\t0",
      "sync\tC:\\WQZ7\t0",
      "box\tsuccess\t* Installation beendet... *\tIn Zukunft können Sie KORMELDAVINTE so starten:\tC:\tCD WQZ7\tQZ7",
      "command\tA:",
      "command-exit\t0",
      "command\tMD D:\\ABCDEFGHIJ\\..\\..\\X",
      "command-exit\t1",
      "command\tD:",
      "command-exit\t0",
      "command\tCD D:\\ABCDEFGHIJ\\..\\..\\X",
      "command-exit\t1",
      "box\tfailure\t* Achtung *\tFehler beim Anlegen des Verzeichnisses! Installation wird abgebrochen!",
      "command\tA:",
      "command-exit\t0",
  };
  EXPECT_EQ(rest, want);
}

TEST(Unattended, LogFieldsStayOnTheirLineAndInUtf8) {
  EXPECT_EQ(InstallLog::Escape("C:\\WQZ7"), "C:\\WQZ7");
  EXPECT_EQ(InstallLog::Escape("können"), "können");
  EXPECT_EQ(InstallLog::Escape("a\tb\nc\x7f"), "a\\x09b\\x0ac\\x7f");
  EXPECT_EQ(InstallLog::Escape("\xe4rger\xc3"), "\\xe4rger\\xc3");  // Latin-1 bytes of a host name
}

}  // namespace
}  // namespace kdv
