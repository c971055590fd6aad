#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "dos/dos_services.h"
#include "fieldinput/last_error.h"
#include "platform/headless/headless.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

using test::ReadFile;
using test::TempDir;

// A headless PC whose COMSPEC is `comspec`; A: is the start directory.
struct RunFixture {
  explicit RunFixture(const std::string& comspec_body) : h(Config(comspec_body)), services(h.pc, last_error) {}
  PcConfig Config(const std::string& body) {
    std::string comspec;
    if (!body.empty()) {
      comspec = bin.Write("fake.sh", "#!/bin/sh\n" + body);
      chmod(comspec.c_str(), 0755);
    }
    PcConfig c;
    c.environment = {{"KORMELDAVINTE_DRIVE_C", c_drive.path()}, {"COMSPEC", comspec}, {"RECORD", bin / "arg"}};
    c.start_directory = a_drive.path();
    return c;
  }
  TempDir a_drive, c_drive, bin;
  LastError last_error;
  HeadlessPc h;
  DosServices services;
};

TEST(RunCommand, HandsTheTailToComspecAndWritesItsOutputAtTwentyTen) {
  RunFixture f("printf '%s' \"$1\" > \"$RECORD\"\nprintf 'XY\\r\\nZ'\n");
  auto& con = f.h.pc.console;
  con.Window(5, 3, 70, 20);
  f.services.RunCommand("CD C:\\WQZ7");
  EXPECT_EQ(ReadFile(f.bin / "arg"), "/C CD C:\\WQZ7");
  // Window (5, 3): its (20, 10) is the screen's (24, 12).
  EXPECT_EQ(f.h.Text(24, 12, 2), "XY");
  EXPECT_EQ(f.h.Text(5, 13, 1), "Z");                // CR LF through the console's rules
  EXPECT_EQ(f.h.display.cells().Char(24, 12), 'X');  // presented, not just written
}

TEST(RunCommand, LongCommandsReachTheInterpreterAs123Characters) {
  RunFixture f("printf '%s' \"$1\" > \"$RECORD\"\n");
  std::string command;
  for (int i = 0; i < 200; ++i) command += static_cast<char>('A' + i % 26);
  f.services.RunCommand(command);
  EXPECT_EQ(ReadFile(f.bin / "arg"), "/C " + command.substr(0, 123));
  f.services.RunCommand(std::string(300, 'q'));  // cut to 255 first, then to the tail
  EXPECT_EQ(ReadFile(f.bin / "arg"), "/C " + std::string(123, 'q'));
}

TEST(RunCommand, WithoutComspecNothingRuns) {
  RunFixture f("");
  f.services.RunCommand("MD C:\\WQZ7");
  EXPECT_FALSE(test::Exists(f.c_drive / "WQZ7"));
  EXPECT_EQ(f.h.pc.console.WhereX(), 20);
  EXPECT_EQ(f.h.pc.console.WhereY(), 10);
}

// A Ctrl-Break typed while a command runs belongs to the command: it is
// stopped (not left to run to its end), the program goes on, and the exit
// code says the command did not succeed. Without a break, the exit code
// comes back as it is.
TEST(RunCommand, ACtrlBreakStopsTheCommandAndTheProgramGoesOn) {
  RunFixture f("echo los\nexec sleep 30\n");
  f.h.keys.Break();
  f.h.keys.Char('x');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_NE(f.services.RunCommand("COPY A:\\*.* C:\\"), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(f.h.keys.pending(), 1u);  // the break was taken, the key after it stays
  RunFixture exits("exit 3\n");
  EXPECT_EQ(exits.services.RunCommand("DIR"), 3);
  RunFixture none("");
  EXPECT_EQ(none.services.RunCommand("DIR"), -1);
  EXPECT_EQ(none.h.pc.notes.Lines().size(), 1u);
}

// The installation's command lines, through the bundled interpreter.
TEST(RunCommand, InstallationCommandLinesOnRealDirectories) {
  TempDir a, c;
  a.Write("QZ7.DOC", "Handbuch\r\n");
  a.Write("QZ7.COM", std::string("\xb4\x09\xcd\x21", 4));
  PcConfig config;
  config.environment = {{"KORMELDAVINTE_DRIVE_C", c.path()}, {"COMSPEC", KDV_BINARY_DIR "/kormeldavinte-command"}};
  config.start_directory = a.path();
  HeadlessPc h(config);
  LastError last_error;
  DosServices services(h.pc, last_error);
  Dos& dos = h.pc.dos;
  const std::string start = dos.CurrentDirectory(0);
  ASSERT_EQ(start, "A:\\");
  services.RunCommand("MD C:\\WQZ7");
  services.RunCommand("C:");
  EXPECT_EQ(dos.CurrentDirectory(0), "C:\\");
  services.RunCommand("CD C:\\WQZ7");
  EXPECT_EQ(dos.CurrentDirectory(0), "C:\\WQZ7");
  services.RunCommand("COPY " + start + "*.*    C:\\WQZ7");
  EXPECT_TRUE(services.FileExists("C:\\WQZ7\\QZ7.COM"));
  EXPECT_EQ(ReadFile(c / "WQZ7/QZ7.DOC"), "Handbuch\r\n");
  // What COPY printed shows from (20, 10) on.
  EXPECT_EQ(h.Text(20, 10, 10), "A:\\QZ7.COM");
  services.RunCommand(start.substr(0, 2));
  EXPECT_EQ(dos.CurrentDirectory(0), "A:\\");
  EXPECT_EQ(dos.CurrentDirectory(3), "C:\\WQZ7");
  // A name the file system shortens: the installer sees the difference.
  services.RunCommand("MD C:\\KORMELDAVINTE");
  services.RunCommand("CD C:\\KORMELDAVINTE");
  EXPECT_EQ(dos.CurrentDirectory(3), "C:\\KORMELDA");
  services.RunCommand("MD C:\\\\DOPPELT");
  services.RunCommand("CD C:\\\\DOPPELT");
  EXPECT_EQ(dos.CurrentDirectory(3), "C:\\DOPPELT");
  EXPECT_NE(dos.CurrentDirectory(3), "C:\\\\DOPPELT");
}

}  // namespace
}  // namespace kdv
