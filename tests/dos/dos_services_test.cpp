#include "dos/dos_services.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>

#include "fieldinput/last_error.h"
#include "platform/headless/headless.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

using test::TempDir;

// A headless PC whose DOS has A: = the start directory and C: = a second
// temporary directory, optionally of a fixed medium size.
struct ServicesFixture {
  explicit ServicesFixture(const Environment& extra = {}) : h(Config(extra)), services(h.pc, last_error) {}
  PcConfig Config(const Environment& extra) {
    PcConfig c;
    c.environment = {{"KORMELDAVINTE_DRIVE_C", c_drive.path()}, {"COMSPEC", ""}};
    for (const auto& [k, v] : extra) c.environment[k] = v;
    c.start_directory = a_drive.path();
    return c;
  }
  TempDir a_drive, c_drive;
  LastError last_error;
  HeadlessPc h;
  DosServices services;
};

TEST(CountLines, FollowsTheTextFileLineRules) {
  ServicesFixture f;
  const std::string z(1, '\x1a');
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0},
      {"eins\r\nzwei\r\ndrei\r\n", 3},
      {"eins\r\nzwei\r\ndrei", 3},               // last line without line end
      {"eins\r\nzwei\r\n" + z + "drei\r\n", 2},  // Ctrl-Z ends the file
      {z + "eins\r\n", 0},
      {"eins\nzwei\ndrei\n", 1},  // a lone LF is an ordinary character
      {"eins\rzwei\r\r\n", 3},    // CR alone ends a line; one LF belongs to it
      {"eins\r\n\n", 2},          // only one LF belongs to the line end
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string name = "F" + std::to_string(i) + ".TXT";
    f.a_drive.Write(name, cases[i].first);
    f.last_error.Set(7);
    EXPECT_EQ(f.services.CountLines(name), cases[i].second) << "case " << i;
    EXPECT_EQ(f.last_error.Peek(), 0) << "case " << i;
  }
}

TEST(CountLines, CountsAcrossBufferBoundariesAndLongLines) {
  ServicesFixture f;
  std::string big;
  for (int i = 0; i < 30000; ++i) big += std::string(static_cast<std::size_t>(i % 97), 'x') + "\r\n";
  big += std::string(200000, 'y');  // one line longer than the read buffer
  f.a_drive.Write("BIG.TXT", big);
  EXPECT_EQ(f.services.CountLines("big.txt"), 30001);
  // Beyond the 16-bit range the count stays at 32767, never negative.
  std::string many;
  for (int i = 0; i < 40000; ++i) many += "\r\n";
  f.a_drive.Write("MANY.TXT", many);
  EXPECT_EQ(f.services.CountLines("MANY.TXT"), 32767);
  EXPECT_EQ(f.last_error.Peek(), 0);
}

TEST(CountLines, MissingFileSetsLastErrorOne) {
  ServicesFixture f;
  EXPECT_EQ(f.services.CountLines("FEHLT.TXT"), 0);
  EXPECT_EQ(f.last_error.Take(), 1);
}

TEST(FileExists, ReadOnlyFilesExistEmptyNamesDoNot) {
  ServicesFixture f;
  const std::string ro = f.a_drive.Write("QZ7.DOC", "Handbuch\r\n");
  chmod(ro.c_str(), 0444);
  f.a_drive.Write("QZ7.COM", "x");
  f.c_drive.Mkdir("WQZ7");
  EXPECT_TRUE(f.services.FileExists("QZ7.DOC"));  // read-only counts as present
  EXPECT_TRUE(f.services.FileExists("a:\\qz7.com"));
  EXPECT_FALSE(f.services.FileExists(""));
  EXPECT_FALSE(f.services.FileExists("QZ7S.COM"));
  EXPECT_FALSE(f.services.FileExists("C:\\WQZ7"));  // a directory is no file
  EXPECT_FALSE(f.services.FileExists("Q:\\QZ7.COM"));
  // The name is cut to 79 characters before the lookup.
  EXPECT_FALSE(f.services.FileExists(std::string(80, 'A')));
  // Nothing stays open and the I/O result is clear.
  EXPECT_EQ(f.h.pc.runtime.TakeIoResult(), 0);
  EXPECT_TRUE(f.h.pc.runtime.IoCheck());
}

TEST(FreeKilobytes, DesignationsAndSizedDrives) {
  ServicesFixture f(Environment{{"KORMELDAVINTE_DRIVE_C_SIZE", "614400"}});
  EXPECT_EQ(f.services.FreeKilobytes('C'), 600);
  EXPECT_EQ(f.services.FreeKilobytes('c'), 600);
  EXPECT_TRUE(f.services.HasFreeSpace('C', 600));
  EXPECT_FALSE(f.services.HasFreeSpace('C', 601));
  f.c_drive.Write("EINS.BIN", "1");  // one byte used: 614,399 free
  f.h.pc.dos.drives().AllChanged();
  EXPECT_EQ(f.services.FreeKilobytes('C'), 599);
  EXPECT_FALSE(f.services.HasFreeSpace('C', 600));
  EXPECT_EQ(f.services.FreeKilobytes('1'), 0);
  EXPECT_EQ(f.services.FreeKilobytes('['), 0);
  EXPECT_EQ(f.services.FreeKilobytes('Q'), 0);  // not mapped
  EXPECT_GT(f.services.FreeKilobytes('0'), 0);  // the current drive, A:
  EXPECT_EQ(f.services.FreeKilobytes('0'), f.services.FreeKilobytes('A'));
  EXPECT_LE(f.services.FreeKilobytes('A'), 2147450880 / 1024);
}

TEST(FreeKilobytes, VanishedDirectoryIsNotReady) {
  TempDir gone_parent;
  ServicesFixture f(Environment{{"KORMELDAVINTE_DRIVE_D", gone_parent.Mkdir("fehlt")}});
  std::filesystem::remove(gone_parent / "fehlt");
  EXPECT_EQ(f.services.FreeKilobytes('D'), 0);
  EXPECT_FALSE(f.services.HasFreeSpace('D', 1));
  EXPECT_FALSE(f.services.FileExists("D:\\X"));
}

}  // namespace
}  // namespace kdv
