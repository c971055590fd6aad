#include "help/dos_help_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fieldinput/last_error.h"
#include "support/console_rig.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

using test::TempDir;

// The help system on the emulated DOS, started in a temporary directory.
struct DosHelp {
  explicit DosHelp(const std::string* help_file) {
    if (help_file) start.Write("SysHelp.Hlp", *help_file);
  }
  PcConfig Config() {
    PcConfig c;
    c.environment = {{"COMSPEC", ""}, {"KORMELDAVINTE_DRIVE_C", c_drive.path()}};
    c.start_directory = start.path();
    return c;
  }
  TempDir start, c_drive;
  ConsoleRig rig{Config()};
  LastError last_error;
  DosServices services{rig.h.pc, last_error};
  DosHelpFiles files{rig.h.pc, services};
  HelpSystem help{rig.h.pc, rig.screen, rig.windows, rig.boxes, files};
};

const std::string kTopic = "#HilfeEingabefeld\r\n2 2 30 6\r\nT\r\nF\r\nHallo Welt\r\n#end\r\n";

TEST(DosHelpFiles, ShowsATopicFromTheStartDirectory) {
  DosHelp d(&kTopic);
  d.help.InitHelp();
  EXPECT_TRUE(d.help.HelpFileBound());
  EXPECT_EQ(d.help.HelpFileName().substr(1, 2), ":\\");
  EXPECT_NE(d.help.HelpFileName().find("SYSHELP.HLP"), std::string::npos) << d.help.HelpFileName();
  for (int i = 0; i < 2; ++i) {  // read again from its first line each time
    d.help.HelpBegin();
    ASSERT_TRUE(d.help.ShowHelpTopic("HilfeEingabefeld"));
    EXPECT_EQ(d.rig.h.Text(3, 3, 10), "Hallo Welt");
    d.help.HelpEnd();
  }
}

TEST(DosHelpFiles, MissingOrGoneFileIsNotInitialised) {
  for (bool gone : {false, true}) {
    DosHelp d(gone ? &kTopic : nullptr);
    d.help.InitHelp();
    EXPECT_EQ(d.help.HelpFileBound(), gone);
    if (gone) std::filesystem::remove(d.start / "SysHelp.Hlp");
    d.rig.Press(KeyEsc);
    d.help.HelpBegin();
    EXPECT_FALSE(d.help.ShowHelpTopic("HilfeEingabefeld"));
    d.help.HelpEnd();
    EXPECT_EQ(d.rig.h.display.cells().Char(34, 23), '*');
    EXPECT_EQ(d.rig.h.keys.pending(), 0u);
  }
}

TEST(DosHelpFiles, ALongFileIsReadThroughToItsTopic) {
  std::string file;
  for (int i = 0; i < 3000; ++i) file += "Zeile " + std::to_string(i) + std::string(100, 'x') + "\r\n";
  file += kTopic;
  DosHelp d(&file);
  d.help.InitHelp();
  d.help.HelpBegin();
  ASSERT_TRUE(d.help.ShowHelpTopic("HilfeEingabefeld"));
  d.help.HelpEnd();
}

}  // namespace
}  // namespace kdv
