#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/cp437.h"
#include "support/installer_rig.h"

namespace kdv {
namespace {

using test::Exists;

// Starts the installer and runs the installation directly, with `keys` for
// its dialogs.
void Install(InstallerRig& rig, std::initializer_list<KeyCode> keys) {
  rig.installer->Start();
  rig.installer->main_screen.Redraw();
  rig.Press(keys);
  rig.installer->installation.RunInstallation();
  EXPECT_EQ(rig.script.pending(), 0u) << "keys left unread";
  EXPECT_EQ(rig.installer->windows.Depth(), 0);
}

TEST(Installation, FullRunWithTheDefaults) {
  InstallerRig rig;
  Install(rig, {KeyEnter, KeyEnter, 'J'});
  EXPECT_TRUE(Exists(rig.c_drive / "WQZ7/QZ7.COM"));
  EXPECT_TRUE(Exists(rig.c_drive / "WQZ7/QZ7.DOC"));
  EXPECT_EQ(test::ReadFile(rig.c_drive / "WQZ7/QZ7.DOC"), test::ReadFile(rig.a_drive / "QZ7.DOC"));
  const std::vector<std::string> want = {"/C MD C:\\WQZ7", "/C C:", "/C CD C:\\WQZ7", "/C COPY A:\\*.*    C:\\WQZ7",
                                         "/C A:"};
  EXPECT_EQ(rig.Commands(), want);
  EXPECT_TRUE(rig.installer->main_screen.InstallationDone());
  // Current drive back to A:, the target drive keeps its new directory.
  EXPECT_EQ(rig.pc->dos.CurrentDirectory(0), "A:\\");
  EXPECT_EQ(rig.pc->dos.CurrentDirectory(3), "C:\\WQZ7");
  // The success box stays on the screen.
  EXPECT_EQ(rig.Text(13, 10, 1), "╔");
  EXPECT_EQ(rig.Text(67, 18, 1), "╝");
  EXPECT_EQ(rig.Text(15, 12, 47), "In Zukunft können Sie KORMELDAVINTE so starten:");
  EXPECT_EQ(rig.Text(18, 14, 2), "C:");
  EXPECT_EQ(rig.Text(18, 15, 7), "CD WQZ7");
  EXPECT_EQ(rig.Text(18, 16, 3), "QZ7");
  for (int row : {14, 15, 16}) EXPECT_EQ(rig.Text(49, row, 14), "[Return]-Taste");
  EXPECT_NE(rig.Text(13, 10, 55).find("* Installation beendet... *"), std::string::npos);
  EXPECT_NE(rig.Text(13, 18, 55).find("* [Esc] = Ende *"), std::string::npos);
  EXPECT_EQ(rig.Text(1, 11, 1), "║");
  // The dialogs were shown on the way.
  EXPECT_TRUE(rig.Showed(16, 13, "Gültige Laufwerke:     A: - B: - C: - D: - E: - F:"));
  EXPECT_TRUE(rig.Showed(30, 15, "╡  Laufwerk : C:    ╞"));
  EXPECT_TRUE(rig.Showed(14, 13, "Ein Verzeichnisname darf höchstens 8 Buchstaben haben!"));
  EXPECT_TRUE(rig.Showed(30, 23, " Alles klar  (J/N)?"));
  EXPECT_TRUE(rig.Showed(32, 17, "[ Verzeichnis: ]"));
  // The success box survives the next pass of the main loop.
  rig.installer->main_screen.Redraw();
  EXPECT_EQ(rig.Text(18, 15, 7), "CD WQZ7");
}

TEST(Installation, DriveLetterShownInverseWithTheCursorOnIt) {
  InstallerRig rig;
  rig.installer->Start();
  rig.Press({'d', 'G', '1'});
  rig.script.Extended(72);  // an extended key: 0, then its scan code (72 is "H")
  rig.Press(KeyEsc);
  rig.installer->installation.RunInstallation();
  EXPECT_EQ(rig.installer->installation.TargetDrive(), 'D');
  // At the last key read (the Esc) the letter stood at 43-45 of row 15.
  const VideoBuffer& last = rig.waits.back();
  EXPECT_EQ(last.Char(43, 15), ' ');
  EXPECT_EQ(last.Char(44, 15), 'D');
  EXPECT_EQ(last.Char(45, 15), ':');
  EXPECT_EQ(last.Attr(44, 15), 0x70);
  EXPECT_EQ(rig.display.last().cursor_col, 20);  // the last frame: the return command's cursor
  // Esc in the drive dialog: only the return to the start drive runs.
  EXPECT_EQ(rig.Commands(), std::vector<std::string>{"/C A:"});
}

TEST(Installation, DialogColoursAndTheCursorOnTheDriveLetter) {
  InstallerRig rig;
  struct Wait {
    int col, row;
    bool hidden;
  };
  std::vector<Wait> cursor;
  rig.script.on_wait = [&] {
    rig.waits.push_back(rig.pc->video);
    cursor.push_back({rig.pc->console.CursorCol(), rig.pc->console.CursorRow(), rig.pc->bios.CursorHidden()});
  };
  rig.installer->Start();
  rig.installer->main_screen.Redraw();
  rig.Press({'d', 'x'});
  rig.script.Extended(72);
  rig.Press({KeyEnter, KeyEsc});
  rig.installer->installation.RunInstallation();
  // Every key of the drive dialog is read with the cursor visible on the letter
  // (the scan code of the extended key follows without a wait of its own).
  ASSERT_GE(cursor.size(), 5u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cursor[i].col, 44) << i;
    EXPECT_EQ(cursor[i].row, 15) << i;
    EXPECT_FALSE(cursor[i].hidden) << i;
  }
  const VideoBuffer& drive = rig.waits[0];
  for (int col = 43; col <= 45; ++col) EXPECT_EQ(drive.Attr(col, 15), 0x70) << col;
  EXPECT_EQ(drive.Attr(14, 7), 0x1E);   // the box
  EXPECT_EQ(drive.Attr(16, 13), 0x1E);  // "Gültige Laufwerke"
  EXPECT_EQ(drive.Attr(30, 15), 0x1E);  // the small box's line on the large frame
  EXPECT_EQ(drive.Attr(42, 15), 0x1E);
  EXPECT_EQ(drive.Attr(46, 15), 0x1E);
  // The directory dialog: the work area was blanked in black on blue (the text
  // colour of the letter, the background set back to blue), the dialog drawn
  // in yellow on blue, the drive shown inverse.
  const VideoBuffer& directory = rig.waits[4];
  EXPECT_EQ(directory.Char(36, 12), 'A');
  EXPECT_EQ(directory.Attr(3, 5), 0x10);
  EXPECT_EQ(directory.Attr(10, 6), 0x1E);
  EXPECT_EQ(directory.Attr(36, 12), 0x1E);
  EXPECT_EQ(directory.Attr(33, 15), 0x1E);
  EXPECT_EQ(directory.Char(44, 15), 'D');
  for (int col = 43; col <= 45; ++col) EXPECT_EQ(directory.Attr(col, 15), 0x70) << col;
}

TEST(Installation, EveryRunStartsWithDriveC) {
  InstallerRig rig;
  rig.installer->Start();
  rig.Press({'E', KeyEsc});
  rig.installer->installation.RunInstallation();
  EXPECT_EQ(rig.installer->installation.TargetDrive(), 'E');
  rig.Press(KeyEsc);
  rig.installer->installation.RunInstallation();
  EXPECT_EQ(rig.waits.back().Char(44, 15), 'C');
  EXPECT_EQ(rig.installer->installation.TargetDrive(), 'C');
}

TEST(Installation, SuccessBoxColours) {
  InstallerRig rig;
  Install(rig, {KeyEnter, KeyEnter, 'J'});
  const VideoBuffer& v = rig.pc->video;
  EXPECT_EQ(v.Attr(13, 10), 0x1E);  // frame yellow on blue
  EXPECT_EQ(v.Attr(27, 10), 0x1F);  // "* Installation beendet... *" in white
  EXPECT_EQ(v.Attr(32, 18), 0x1F);  // "* [Esc] = Ende *" in white
  EXPECT_EQ(v.Attr(15, 12), 0x1E);
  EXPECT_EQ(v.Attr(49, 16), 0x1E);
  EXPECT_EQ(rig.Text(27, 10, 27), "* Installation beendet... *");
  EXPECT_EQ(rig.Text(32, 18, 16), "* [Esc] = Ende *");
}

TEST(Installation, DriveLettersByKey) {
  struct Case {
    std::vector<std::uint8_t> chars;
    char drive;
  };
  const Case cases[] = {{{'d'}, 'D'}, {{'D'}, 'D'}, {{'a', 'f'}, 'F'}, {{'G', '1', 'z'}, 'C'}, {{'b', 0, 72}, 'B'}};
  for (const auto& c : cases) {
    InstallerRig rig;
    rig.installer->Start();
    for (std::uint8_t ch : c.chars) rig.script.Char(ch);
    rig.Press(KeyEsc);
    rig.installer->installation.RunInstallation();
    EXPECT_EQ(rig.installer->installation.TargetDrive(), c.drive);
  }
}

TEST(Installation, LowerCaseEntryBecomesUpperCaseEverywhere) {
  InstallerRig rig;
  rig.installer->Start();
  rig.Press({KeyEnter, KeyCtrlY});
  rig.Type("wqz7");
  rig.Press({KeyEnter, 'j'});
  rig.installer->installation.RunInstallation();
  EXPECT_TRUE(Exists(rig.c_drive / "WQZ7/QZ7.COM"));
  EXPECT_EQ(rig.Commands()[0], "/C MD C:\\WQZ7");
  EXPECT_EQ(rig.Text(18, 15, 7), "CD WQZ7");
}

TEST(Installation, CancelledEntriesRunOnlyTheReturn) {
  for (auto keys : {std::vector<KeyCode>{KeyEnter, KeyEsc}, std::vector<KeyCode>{KeyEnter, KeyCtrlY, KeyEnter, 'J'}}) {
    InstallerRig rig;
    rig.installer->Start();
    for (KeyCode k : keys) rig.Press(k);
    rig.installer->installation.RunInstallation();
    EXPECT_EQ(rig.Commands(), std::vector<std::string>{"/C A:"});
    EXPECT_FALSE(rig.installer->main_screen.InstallationDone());
    EXPECT_TRUE(std::filesystem::is_empty(rig.c_drive.path()));
  }
}

TEST(Installation, FreeSpaceLimit) {
  for (auto [size, passes] : {std::pair{614400 + 0, true}, std::pair{614399, false}}) {
    InstallerRigOptions o;
    o.extra = {{"KORMELDAVINTE_DRIVE_D_SIZE", std::to_string(size)}};
    InstallerRig rig(o);
    Install(rig, passes ? std::initializer_list<KeyCode>{'D', KeyEnter, KeyEnter, 'J'}
                        : std::initializer_list<KeyCode>{'D', KeyEnter, KeyEnter, 'J', KeyEsc});
    EXPECT_EQ(rig.Showed(3, 11, "┌"), !passes) << size;
    if (!passes) {
      EXPECT_TRUE(rig.ShowedOnRow(11, "* Speicherplatz auf Laufwerk D: reicht nicht aus! *"));
      EXPECT_EQ(rig.Commands(), std::vector<std::string>{"/C A:"});
    } else {
      EXPECT_TRUE(Exists(rig.d_drive / "WQZ7/QZ7.COM")) << size;
    }
  }
}

TEST(Installation, AnUnmappedDriveHasNoSpace) {
  InstallerRig rig;
  Install(rig, {'E', KeyEnter, KeyEnter, 'J', KeyEsc});
  EXPECT_TRUE(rig.ShowedOnRow(11, "* Speicherplatz auf Laufwerk E: reicht nicht aus! *"));
}

TEST(Installation, DirectoriesThatCannotBeEnteredUnderTheirName) {
  for (std::string name : {"KORMELDAVINTE", "\\WQZ7", "NOPE\\WQZ7"}) {
    InstallerRig rig;
    rig.installer->Start();
    rig.Press({KeyEnter, KeyCtrlY});
    rig.Type(name);
    rig.Press({KeyEnter, 'J', KeyEsc});
    rig.installer->installation.RunInstallation();
    EXPECT_TRUE(rig.Showed(2, 11, "┌")) << name;
    EXPECT_FALSE(rig.installer->main_screen.InstallationDone()) << name;
    const auto commands = rig.Commands();
    ASSERT_EQ(commands.size(), 4u) << name;  // MD, drive, CD, back: no COPY
    EXPECT_EQ(commands.back(), "/C A:");
  }
}

TEST(Installation, BelowAnExistingDirectoryAndIntoAnExistingOne) {
  InstallerRig rig;
  rig.c_drive.Mkdir("UTIL");
  rig.c_drive.Mkdir("WQZ7");
  rig.installer->Start();
  rig.Press({KeyEnter, KeyCtrlY});
  rig.Type("UTIL\\WQZ7");
  rig.Press({KeyEnter, 'J'});
  rig.installer->installation.RunInstallation();
  EXPECT_TRUE(Exists(rig.c_drive / "UTIL/WQZ7/QZ7.COM"));
  InstallerRig again;
  again.c_drive.Mkdir("WQZ7");
  Install(again, {KeyEnter, KeyEnter, 'J'});
  EXPECT_TRUE(Exists(again.c_drive / "WQZ7/QZ7.COM"));
}

TEST(Installation, StartDirectoryBelowTheRoot) {
  InstallerRigOptions o;
  o.start_subdirectory = "SETUP";
  InstallerRig rig(o);
  Install(rig, {KeyEnter, KeyEnter, 'J'});
  const auto commands = rig.Commands();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[3], "/C COPY A:\\SETUP\\*.*    C:\\WQZ7");
  EXPECT_EQ(commands[4], "/C A:");
  EXPECT_EQ(rig.pc->dos.CurrentDirectory(0), "A:\\SETUP");
}

TEST(Installation, MissingDistributionFilesRunNoCommand) {
  InstallerRigOptions o;
  o.copy_distribution = false;
  InstallerRig none(o);
  Install(none, {KeyEnter, KeyEsc});
  EXPECT_TRUE(none.ShowedOnRow(12, "Die Datei QZ7.DOC fehlt! Installation wird abgebrochen!"));
  EXPECT_TRUE(none.Commands().empty());

  // Each of the other three program names alone makes a distribution, in
  // the start directory and in the target.
  for (const char* program : {"QZ7S.COM", "QZ7SS.COM", "QZ7SSS.COM"}) {
    SCOPED_TRACE(program);
    InstallerRig only;
    std::filesystem::remove(only.a_drive / "QZ7.COM");
    only.a_drive.Write(program, "\xC3");
    Install(only, {KeyEnter, KeyEnter, 'J'});
    EXPECT_TRUE(Exists(only.c_drive / (std::string("WQZ7/") + program)));
    EXPECT_TRUE(only.installer->main_screen.InstallationDone());
    EXPECT_NE(only.Text(13, 10, 55).find("* Installation beendet... *"), std::string::npos);
  }

  InstallerRig missing;
  std::filesystem::remove(missing.a_drive / "QZ7.COM");
  Install(missing, {KeyEsc});
  EXPECT_TRUE(missing.ShowedOnRow(12, "Die Programmdatei fehlt! Installation wird abgebrochen!"));
  EXPECT_TRUE(missing.Commands().empty());
}

TEST(Installation, ACopyThatBringsNoProgramFile) {
  InstallerRigOptions o;
  o.skip_copy = true;
  InstallerRig rig(o);
  Install(rig, {KeyEnter, KeyEnter, 'J', KeyEsc});
  EXPECT_TRUE(rig.Showed(11, 10, "┌"));
  EXPECT_TRUE(rig.ShowedOnRow(10, "* Achtung! *"));
  EXPECT_TRUE(rig.ShowedOnRow(11, "KORMELDAVINTE konnte nicht installiert werden!"));
  EXPECT_FALSE(rig.installer->main_screen.InstallationDone());
  EXPECT_EQ(rig.Commands().back(), "/C A:");
}

// A COPY that stops part-way is a failed installation even when the program
// file has already arrived; nothing half-written stays, and a file of an
// earlier installation is left as it was.
TEST(Installation, ACopyThatFillsTheDiskAfterTheProgramFileFails) {
  for (const bool earlier : {false, true}) {
    InstallerRigOptions o;
    o.extra = {{"KORMELDAVINTE_DRIVE_D_SIZE", "640000"}};
    InstallerRig rig(o);
    rig.a_drive.Write("ZZ.BIN", std::string(620000, 'z'));  // copied last, does not fit
    if (earlier) {
      rig.d_drive.Write("WQZ7/ZZ.BIN", "alt");
      rig.d_drive.Write("WQZ7/QZ7.COM", "alt");
    }
    Install(rig, {'D', KeyEnter, KeyEnter, 'J', KeyEsc});
    SCOPED_TRACE(earlier);
    EXPECT_TRUE(rig.Showed(11, 10, "┌"));
    EXPECT_TRUE(rig.ShowedOnRow(11, "KORMELDAVINTE konnte nicht installiert werden!"));
    EXPECT_FALSE(rig.installer->main_screen.InstallationDone());
    EXPECT_EQ(test::ReadFile(rig.d_drive / "WQZ7/QZ7.COM"), test::ReadFile(rig.a_drive / "QZ7.COM"));
    if (earlier)
      EXPECT_EQ(test::ReadFile(rig.d_drive / "WQZ7/ZZ.BIN"), "alt");
    else
      EXPECT_FALSE(Exists(rig.d_drive / "WQZ7/ZZ.BIN"));
    for (const auto& entry : std::filesystem::directory_iterator(rig.d_drive / "WQZ7"))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();  // no temporary file left
    EXPECT_EQ(rig.Commands().back(), "/C A:");
  }
}

// Started at DOS's depth limit and installing into the longest directory the
// entry field takes: every command line reaches the interpreter whole, and
// the files land where they were asked to.
TEST(Installation, FromAStartDirectoryAtTheDepthLimit) {
  InstallerRigOptions o;
  o.start_subdirectory = "ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG";
  InstallerRig rig(o);
  rig.c_drive.Mkdir("ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCD");
  const std::string target = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCD\\ABCD";  // as wide as the entry field
  ASSERT_EQ(target.size(), 36u);
  rig.installer->Start();
  rig.Press({KeyEnter, KeyCtrlY});
  rig.Type(target);
  rig.Press({KeyEnter, 'J'});
  rig.installer->installation.RunInstallation();
  const std::string start = "A:\\ABCDEFG\\ABCDEFG\\ABCDEFG\\ABCDEFG\\ABCDEFG\\ABCDEFG\\ABCDEFG\\ABCDEFG";
  ASSERT_EQ(start.size(), 66u);
  const std::string copy = "COPY " + start + "\\*.*    C:\\" + target;
  EXPECT_LE(copy.size(), 123u);
  const auto commands = rig.Commands();
  ASSERT_EQ(commands.size(), 5u);
  EXPECT_EQ(commands[3], "/C " + copy);
  EXPECT_TRUE(rig.installer->main_screen.InstallationDone());
  EXPECT_TRUE(Exists(rig.c_drive / "ABCDEFGH/ABCDEFGH/ABCDEFGH/ABCD/ABCD/QZ7.COM"));
  EXPECT_EQ(rig.pc->dos.CurrentDirectory(0), start);
}

// An interpreter that cannot be started: the procedure's box, and the cause
// kept for standard error at the end.
TEST(Installation, AnInterpreterThatCannotStartIsExplained) {
  InstallerRigOptions o;
  o.extra = {{"COMSPEC", "/nonexistent/kormeldavinte-command"}};
  InstallerRig rig(o);
  Install(rig, {KeyEnter, KeyEnter, 'J', KeyEsc});
  EXPECT_TRUE(rig.ShowedOnRow(12, "Fehler beim Anlegen des Verzeichnisses! Installation wird abgebrochen!"));
  const auto& notes = rig.pc->notes.Lines();
  ASSERT_EQ(notes.size(), 1u);  // one line, however many commands failed
  EXPECT_NE(notes[0].find("/nonexistent/kormeldavinte-command"), std::string::npos) << notes[0];
  EXPECT_NE(notes[0].find("nicht vorhanden"), std::string::npos) << notes[0];
}

}  // namespace
}  // namespace kdv
