#include "platform/msdos/dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/msdos/pending_file.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;

// A: is the start directory, C: a second directory; both temporary.
struct DosFixture {
  explicit DosFixture(Environment extra = {}) {
    Environment env = {{"KORMELDAVINTE_DRIVE_C", c.path()}, {"COMSPEC", ""}};
    for (const auto& [k, v] : extra) env[k] = v;
    problem = dos.Start(env, a.path());
  }
  TempDir outside, a, c;
  Dos dos;
  std::string problem;
};

TEST(DosStart, StartDirectoryDecidesTheCurrentDrive) {
  TempDir c, xdg;
  c.Mkdir("SETUP");
  {
    Dos dos;  // started inside C: -> C: is current, its directory the start
    ASSERT_EQ(dos.Start({{"KORMELDAVINTE_DRIVE_C", c.path()}}, c / "SETUP"), "");
    EXPECT_EQ(dos.CurrentDirectory(0), "C:\\SETUP");
    EXPECT_FALSE(dos.drives().Mapped(0));
  }
  {
    Dos dos;  // outside every drive -> A: is the start directory
    ASSERT_EQ(dos.Start({{"KORMELDAVINTE_DRIVE_C", c.path()}}, xdg.path()), "");
    EXPECT_EQ(dos.CurrentDirectory(0), "A:\\");
    // Children see the same mapping.
    EXPECT_EQ(dos.GetEnv("KORMELDAVINTE_DRIVE_A"), std::filesystem::canonical(xdg.path()).string());
  }
  {
    Dos dos;  // A: taken and the start outside: a clear refusal naming the variable
    const std::string problem =
        dos.Start({{"KORMELDAVINTE_DRIVE_A", c / "SETUP"}, {"KORMELDAVINTE_DRIVE_C", c / "SETUP"}}, xdg.path());
    EXPECT_NE(problem.find("KORMELDAVINTE_DRIVE_"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
  {
    Dos dos;  // default C: below XDG_DATA_HOME, created when missing
    TempDir start;
    ASSERT_EQ(dos.Start({{"XDG_DATA_HOME", xdg.path()}}, start.path()), "");
    EXPECT_TRUE(std::filesystem::is_directory(xdg / "kormeldavinte/C"));
    EXPECT_TRUE(dos.drives().Ready(2));
  }
  {
    Dos dos;  // ... or below HOME
    TempDir home, start;
    ASSERT_EQ(dos.Start({{"HOME", home.path()}}, start.path()), "");
    EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/kormeldavinte/C"));
  }
  {
    Dos dos;
    EXPECT_NE(dos.Start({{"KORMELDAVINTE_DRIVE_C", c.path()}, {"KORMELDAVINTE_DRIVE_C_SIZE", "600K"}}, c.path()), "");
  }
}

// Drive settings that cannot work are refused at start-up with one line
// naming the setting, before anything is shown as a drive.
TEST(DosStart, RefusesDrivesThatCannotWork) {
  TempDir tmp, start;
  const std::string file = tmp.Write("DATEI", "x");
  struct Case {
    const char* what;
    Environment env;
    std::vector<std::string> said;  // parts of the one-line reason
  };
  const std::vector<Case> cases = {
      {"missing drive directory",
       {{"KORMELDAVINTE_DRIVE_C", tmp / "fehlt"}},
       {"KORMELDAVINTE_DRIVE_C=" + tmp / "fehlt", "nicht gefunden"}},
      {"drive naming a file",
       {{"KORMELDAVINTE_DRIVE_D", file}, {"HOME", tmp.path()}},
       {"KORMELDAVINTE_DRIVE_D=" + file, "kein Verzeichnis"}},
      {"no HOME, no XDG_DATA_HOME", {}, {"C:", "HOME", "KORMELDAVINTE_DRIVE_C"}},
      {"XDG_DATA_HOME naming a file",
       {{"XDG_DATA_HOME", file}, {"HOME", tmp.path()}},
       {"C:", file + "/kormeldavinte/C", "KORMELDAVINTE_DRIVE_C"}},
  };
  for (const Case& c : cases) {
    Dos dos;
    const std::string problem = dos.Start(c.env, start.path());
    for (const std::string& part : c.said)
      EXPECT_NE(problem.find(part), std::string::npos) << c.what << ": " << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << c.what;
  }
  // A child that gets the state handed over finds a vanished drive not ready.
  Dos child;
  const Environment handed_over = {{"KORMELDAVINTE_DRIVE_A", start.path()}, {"KORMELDAVINTE_DRIVE_C", tmp / "fehlt"}};
  ASSERT_EQ(child.Start(handed_over, start.path(), true), "");
  EXPECT_TRUE(child.drives().Mapped(2));
  EXPECT_FALSE(child.drives().Ready(2));
}

TEST(DosStart, RelativeXdgDataHomeIsIgnored) {
  TempDir home, start;
  Dos dos;
  ASSERT_EQ(dos.Start({{"XDG_DATA_HOME", "daten"}, {"HOME", home.path()}}, start.path()), "");
  EXPECT_TRUE(std::filesystem::is_directory(home / ".local/share/kormeldavinte/C"));
  EXPECT_EQ(dos.drives().drive(2).root, std::filesystem::canonical(home / ".local/share/kormeldavinte/C").string());
  EXPECT_FALSE(Exists("daten"));  // nothing below the working directory
}

TEST(DosStart, ComspecDefaultsToTheBundledInterpreter) {
  TempDir a;
  Dos dos;
  ASSERT_EQ(dos.Start({{"HOME", a.path()}}, a.path()), "");
  EXPECT_EQ(dos.GetEnv("comspec"), std::filesystem::canonical(KDV_BINARY_DIR "/kormeldavinte-command").string());
  Dos empty;
  ASSERT_EQ(empty.Start({{"HOME", a.path()}, {"COMSPEC", ""}}, a.path()), "");
  EXPECT_EQ(empty.GetEnv("COMSPEC"), "");
  EXPECT_EQ(empty.environment().count("COMSPEC"), 1u);
}

TEST(DosDirectories, CurrentDirectoryPerDrive) {
  DosFixture f;
  ASSERT_EQ(f.problem, "");
  ASSERT_EQ(f.dos.MakeDirectory("C:\\\\WQZ7"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(f.c / "WQZ7"));
  EXPECT_EQ(f.dos.MakeDirectory("C:\\WQZ7"), kDosAccessDenied);      // exists
  EXPECT_EQ(f.dos.MakeDirectory("C:\\NO\\WQZ7"), kDosPathNotFound);  // no parents
  ASSERT_EQ(f.dos.MakeDirectory("C:\\KORMELDAVINTE"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(f.c / "KORMELDA"));
  // CD on C: changes C:'s directory, not the current drive.
  ASSERT_EQ(f.dos.ChangeDirectory("c:\\kormeldavinte"), 0);
  EXPECT_EQ(f.dos.CurrentDirectory(0), "A:\\");
  EXPECT_EQ(f.dos.CurrentDirectory(3), "C:\\KORMELDA");
  ASSERT_EQ(f.dos.SetCurrentDrive(2), 0);
  EXPECT_EQ(f.dos.CurrentDirectory(0), "C:\\KORMELDA");
  EXPECT_EQ(f.dos.FullPath("qz7.com"), "C:\\KORMELDA\\QZ7.COM");
  EXPECT_EQ(f.dos.FullPath("..\\WQZ7"), "C:\\WQZ7");
  EXPECT_EQ(f.dos.ChangeDirectory("C:\\FEHLT"), kDosPathNotFound);
  EXPECT_EQ(f.dos.ChangeDirectory("..\\.."), kDosPathNotFound);
  EXPECT_EQ(f.dos.SetCurrentDrive(16), 15);  // Q: not mapped
  EXPECT_EQ(f.dos.CurrentDirectory(0), "C:\\KORMELDA");
  EXPECT_EQ(f.dos.RemoveDirectory("C:\\KORMELDA"), 16);  // the current directory
  EXPECT_EQ(f.dos.RemoveDirectory("C:\\WQZ7"), 0);
}

// DOS's depth limit: a directory has at most 64 characters with its leading
// backslash ("C:\" and 63); MD of a deeper one fails with 5, CD with 3, even
// when the host directory is there. Full file names stop at 127.
TEST(DosDirectories, DepthLimitOfSixtyFourCharacters) {
  struct Case {
    std::string parents;  // made on the host
    std::string last;
    bool fits;
  };
  const std::string six = "ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH\\ABCDEFGH";
  const std::string seven = "ABCDEFG\\ABCDEFG\\ABCDEFG\\ABCDEFG\\ABCDEFG\\ABCDEFG\\ABCDEFG";
  const std::string seven8 = six + "\\ABCDEFGH";
  const Case cases[] = {
      {six, "ABCDEFGH", true},      // \ + 62 = 63 characters
      {seven, "ABCDEFG", true},     // 64
      {seven8, "A", false},         // 65
      {seven8, "ABCDEFGH", false},  // 72
  };
  for (const Case& c : cases) {
    DosFixture f;
    std::string host_parents = c.parents;
    for (char& ch : host_parents)
      if (ch == '\\') ch = '/';
    f.c.Mkdir(host_parents);
    const std::string dir = "C:\\" + c.parents + "\\" + c.last;
    SCOPED_TRACE(dir);
    ASSERT_EQ(f.dos.ChangeDirectory("C:\\" + c.parents), 0);
    EXPECT_EQ(f.dos.MakeDirectory(dir), c.fits ? kDosOk : kDosAccessDenied);
    EXPECT_EQ(test::Exists(f.c / host_parents + "/" + c.last), c.fits);
    f.c.Mkdir(host_parents + "/" + c.last);  // there on the host either way
    EXPECT_EQ(f.dos.ChangeDirectory(dir), c.fits ? kDosOk : kDosPathNotFound);
    EXPECT_EQ(f.dos.CurrentDirectory(3), c.fits ? dir : "C:\\" + c.parents);
    EXPECT_LE(f.dos.CurrentDirectory(3).size(), 66u);
    // A relative CD from the parent is measured the same way.
    ASSERT_EQ(f.dos.ChangeDirectory("C:\\" + c.parents), 0);
    EXPECT_EQ(f.dos.ChangeDirectory("C:" + c.last), c.fits ? kDosOk : kDosPathNotFound);
  }
  // A file below the deepest directory still has a name.
  DosFixture f;
  f.c.Mkdir("ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG");
  DosFile file;
  EXPECT_EQ(f.dos.Create("C:\\" + seven + "\\ABCDEFG\\ABCDEFGH.TXT", file), kDosOk);
  EXPECT_EQ(file.Close(), kDosOk);
  // Names over 127 characters: error 3 when the directory part is too long, 2 for the last part.
  DosPath out;
  EXPECT_EQ(f.dos.Canonicalize("C:\\" + seven8 + "\\" + seven8 + "\\" + seven8 + "\\X", out), kDosPathNotFound);
  EXPECT_EQ(f.dos.Canonicalize("C:\\" + seven8 + "\\" + six + "\\ABCDEFGH.TXT", out), kDosFileNotFound);  // 132
  EXPECT_EQ(f.dos.Canonicalize("C:\\" + seven8 + "\\" + six + "\\ABC.TXT", out), kDosOk);
  EXPECT_EQ(out.Text().size(), 127u);
}

// A start directory deeper than DOS allows is refused with one line naming
// the directory and the limit; at the limit it is the current directory.
TEST(DosStart, StartDirectoryAtAndBeyondTheDepthLimit) {
  TempDir c;
  const std::string at = c.Mkdir("ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG");
  const std::string beyond = c.Mkdir("ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/A");
  Dos ok;
  ASSERT_EQ(ok.Start({{"KORMELDAVINTE_DRIVE_C", c.path()}}, at), "");
  EXPECT_EQ(ok.CurrentDirectory(0).size(), 66u);
  Dos deep;
  const std::string problem = deep.Start({{"KORMELDAVINTE_DRIVE_C", c.path()}}, beyond);
  EXPECT_NE(problem.find(std::filesystem::canonical(beyond).string()), std::string::npos) << problem;
  EXPECT_NE(problem.find("66"), std::string::npos) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos);
  // A child that gets its state handed over starts at the drive's root instead.
  Dos child;
  ASSERT_EQ(child.Start({{"KORMELDAVINTE_DRIVE_C", c.path()}}, beyond, true), "");
  EXPECT_EQ(child.CurrentDirectory(0), "C:\\");
}

// The installer and every command it runs see the same drives: the default
// C: keeps its size, and the children get exactly the table.
TEST(DosStart, ChildrenSeeTheSameDriveTable) {
  TempDir xdg, start, d;
  Dos dos;
  ASSERT_EQ(dos.Start({{"XDG_DATA_HOME", xdg.path()},
                       {"KORMELDAVINTE_DRIVE_C_SIZE", "1000"},
                       {"KORMELDAVINTE_DRIVE_E_SIZE", "5"},
                       {"KORMELDAVINTE_DRIVE_D", d.path()}},
                      start.path()),
            "");
  EXPECT_EQ(dos.DiskFree(3), 1000);
  EXPECT_EQ(dos.GetEnv("KORMELDAVINTE_DRIVE_C"), std::filesystem::canonical(xdg / "kormeldavinte/C").string());
  EXPECT_EQ(dos.GetEnv("KORMELDAVINTE_DRIVE_C_SIZE"), "1000");
  EXPECT_EQ(dos.environment().count("KORMELDAVINTE_DRIVE_E_SIZE"), 0u);  // E: has no drive
  EXPECT_EQ(dos.environment().count("KORMELDAVINTE_DRIVE_D_SIZE"), 0u);
  Dos child;
  ASSERT_EQ(child.Start(dos.environment(), start.path(), true), "");
  for (int number = 1; number <= 26; ++number) EXPECT_EQ(child.DiskFree(number), dos.DiskFree(number)) << number;
}

TEST(DosFiles, AccessModesAndReadOnlyRules) {
  DosFixture f;
  const std::string ro = f.a.Write("QZ7.DOC", "Handbuch");
  chmod(ro.c_str(), 0444);
  f.a.Write("rw.txt", "abc");
  DosFile file;
  EXPECT_EQ(f.dos.Open("QZ7.DOC", kAccessRead, file), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(f.dos.Open("QZ7.DOC", kAccessWrite, file), kDosAccessDenied);
  EXPECT_EQ(f.dos.Open("QZ7.DOC", kAccessReadWrite, file), kDosAccessDenied);
  EXPECT_EQ(f.dos.Create("QZ7.DOC", file), kDosAccessDenied);
  EXPECT_EQ(f.dos.Delete("QZ7.DOC"), kDosAccessDenied);
  EXPECT_EQ(f.dos.CopyFile(DosPath{0, {"RW.TXT"}}, DosPath{0, {"QZ7.DOC"}}), kDosAccessDenied);
  EXPECT_EQ(ReadFile(ro), "Handbuch");
  // A readable and writable file, found case-insensitively.
  ASSERT_EQ(f.dos.Open("RW.TXT", kAccessReadWrite, file), 0);
  char buf[8];
  std::size_t got = 0;
  EXPECT_EQ(file.Read(buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "abc");
  EXPECT_EQ(file.Write("d", 1), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFile(f.a / "rw.txt"), "abcd");
  ASSERT_EQ(f.dos.Open("RW.TXT", kAccessWrite, file), 0);
  EXPECT_EQ(file.Read(buf, 1, got), kDosAccessDenied);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(f.dos.Open("FEHLT.TXT", kAccessRead, file), kDosFileNotFound);
  EXPECT_EQ(f.dos.Open("FEHLT\\X.TXT", kAccessRead, file), kDosPathNotFound);
  EXPECT_EQ(f.dos.Open("A:\\", kAccessRead, file), kDosAccessDenied);
  // Names created through DOS are upper case on the host.
  ASSERT_EQ(f.dos.Create("neu.txt", file), 0);
  EXPECT_EQ(file.Write("x", 1), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(ReadFile(f.a / "NEU.TXT"), "x");
  EXPECT_EQ(f.dos.Delete("NEU.TXT"), 0);
  EXPECT_FALSE(Exists(f.a / "NEU.TXT"));
}

TEST(DosFiles, AliasesReachTheirHostFiles) {
  DosFixture f;
  f.a.Write("Langer Name.txt", "lang");
  f.a.Write("README.TXT", "gross");
  f.a.Write("readme.txt", "klein");
  f.a.Write(".versteckt", "geheim");
  std::vector<DosDirEntry> found;
  DosPath dir;
  ASSERT_EQ(f.dos.Find("*.*", found, dir), 0);
  std::vector<std::string> names;
  for (const auto& e : found) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"LANGER~1.TXT", "README.TXT", "README~1.TXT"}));
  DosFile file;
  char buf[16];
  std::size_t got = 0;
  ASSERT_EQ(f.dos.Open("langer~1.txt", kAccessRead, file), 0);
  EXPECT_EQ(file.Read(buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "lang");
  ASSERT_EQ(f.dos.Open("README~1.TXT", kAccessRead, file), 0);
  EXPECT_EQ(file.Read(buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "klein");
  ASSERT_EQ(f.dos.Open("readme.txt", kAccessRead, file), 0);
  EXPECT_EQ(file.Read(buf, sizeof buf, got), 0);
  EXPECT_EQ(std::string(buf, got), "gross");
}

TEST(DosContainment, NothingOutsideTheDriveIsReachable) {
  DosFixture f;
  const std::string secret = f.outside.Write("geheim.txt", "geheim");
  f.outside.Mkdir("ziel");
  f.a.Mkdir("innen");
  f.a.Write("innen/da.txt", "da");
  ASSERT_EQ(symlink(secret.c_str(), (f.a / "LINK.TXT").c_str()), 0);
  ASSERT_EQ(symlink((f.outside / "ziel").c_str(), (f.a / "RAUS").c_str()), 0);
  ASSERT_EQ(symlink("../..", (f.a / "HOCH").c_str()), 0);
  ASSERT_EQ(symlink((f.a / "innen").c_str(), (f.a / "REIN").c_str()), 0);
  ASSERT_EQ(mkfifo((f.a / "FIFO").c_str(), 0666), 0);

  DosFile file;
  EXPECT_EQ(f.dos.Open("LINK.TXT", kAccessRead, file), kDosFileNotFound);
  EXPECT_EQ(f.dos.Open("FIFO", kAccessRead, file), kDosFileNotFound);  // never blocks
  EXPECT_EQ(f.dos.ChangeDirectory("RAUS"), kDosPathNotFound);
  EXPECT_EQ(f.dos.ChangeDirectory("HOCH"), kDosPathNotFound);
  EXPECT_EQ(f.dos.Open("..\\geheim.txt", kAccessRead, file), kDosPathNotFound);
  EXPECT_EQ(f.dos.MakeDirectory("RAUS\\NEU"), kDosPathNotFound);
  EXPECT_EQ(f.dos.Create("LINK.TXT", file), kDosAccessDenied);  // not through the link
  EXPECT_EQ(f.dos.CopyFile(DosPath{0, {"INNEN", "DA.TXT"}}, DosPath{0, {"LINK.TXT"}}), kDosAccessDenied);
  EXPECT_EQ(f.dos.CopyFile(DosPath{0, {"INNEN", "DA.TXT"}}, DosPath{0, {"RAUS", "DA.TXT"}}), kDosPathNotFound);
  EXPECT_EQ(ReadFile(secret), "geheim");
  EXPECT_TRUE(std::filesystem::is_empty(f.outside / "ziel"));
  // A link that stays inside works like the directory it names.
  ASSERT_EQ(f.dos.Open("REIN\\DA.TXT", kAccessRead, file), 0);
  EXPECT_EQ(file.Close(), 0);
  // Links out, devices and pipes do not show in a listing, whether it looks
  // at every entry or only at those whose kind the directory does not tell.
  for (const bool kinds_only : {false, true}) {
    std::vector<DosDirEntry> found;
    DosPath dir;
    ASSERT_EQ(f.dos.Find("*.*", found, dir, false, kinds_only), 0);
    std::vector<std::string> names;
    for (const auto& e : found) names.push_back(e.name + (e.is_dir ? "\\" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"REIN\\", "INNEN\\"})) << kinds_only;
  }
  // Deleting a link inside removes the link, not its target.
  ASSERT_EQ(symlink((f.a / "innen/da.txt").c_str(), (f.a / "ZEIGER.TXT").c_str()), 0);
  EXPECT_EQ(f.dos.Delete("ZEIGER.TXT"), 0);
  EXPECT_TRUE(Exists(f.a / "innen/da.txt"));
}

TEST(DosContainment, OpensRefuseLinksSwappedIntoACheckedPath) {
  TempDir t;
  t.Write("echt/datei.txt", "x");
  ASSERT_EQ(symlink((t / "echt").c_str(), (t / "link").c_str()), 0);
  const std::string real = std::filesystem::canonical(t / "echt/datei.txt").string();
  const std::string via_link = std::filesystem::canonical(t.path()).string() + "/link/datei.txt";
  const int ok = OpenWithoutLinks(real, O_RDONLY);
  EXPECT_GE(ok, 0);
  if (ok >= 0) close(ok);
  EXPECT_EQ(OpenWithoutLinks(via_link, O_RDONLY), -1);
  EXPECT_EQ(SplitHostPath("/a/b"), (std::pair<std::string, std::string>{"/a", "b"}));
  EXPECT_EQ(SplitHostPath("/b"), (std::pair<std::string, std::string>{"/", "b"}));
}

TEST(DosFreeSpace, SizedDriveLimitsWritesAndCopies) {
  DosFixture f(Environment{{"KORMELDAVINTE_DRIVE_C_SIZE", "1000"}});
  EXPECT_EQ(f.dos.DiskFree(3), 1000);
  EXPECT_EQ(f.dos.DiskFree(17), -1);  // Q: not mapped
  EXPECT_EQ(f.dos.DiskFree(27), -1);
  EXPECT_LE(f.dos.DiskFree(1), kDosMaxFreeBytes);
  DosFile file;
  ASSERT_EQ(f.dos.Create("C:\\A.BIN", file), 0);
  const std::string block(600, 'x');
  EXPECT_EQ(file.Write(block.data(), block.size()), 0);
  EXPECT_EQ(f.dos.DiskFree(3), 400);
  EXPECT_EQ(file.Write(block.data(), block.size()), kDosWriteFault);  // only 400 fit
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(std::filesystem::file_size(f.c / "A.BIN"), 1000u);
  EXPECT_EQ(f.dos.DiskFree(3), 0);
  EXPECT_EQ(f.dos.Delete("C:\\A.BIN"), 0);
  EXPECT_EQ(f.dos.DiskFree(3), 1000);
  f.a.Write("GROSS.BIN", std::string(1001, 'g'));
  f.a.Write("KLEIN.BIN", std::string(1000, 'k'));
  EXPECT_EQ(f.dos.CopyFile(DosPath{0, {"GROSS.BIN"}}, DosPath{2, {"GROSS.BIN"}}), kDosWriteFault);
  EXPECT_FALSE(Exists(f.c / "GROSS.BIN"));  // the partial file is gone
  EXPECT_EQ(f.dos.CopyFile(DosPath{0, {"KLEIN.BIN"}}, DosPath{2, {"KLEIN.BIN"}}), 0);
  EXPECT_EQ(f.dos.DiskFree(3), 0);
  EXPECT_EQ(ReadFile(f.c / "KLEIN.BIN"), std::string(1000, 'k'));
}

// A target is replaced only when its new content is complete: a copy that
// does not fit leaves the old file as it was (the new content counts beside
// it while it is written) and no temporary file; a hard link in the target
// directory is replaced, never written through.
TEST(DosCopy, ReplacesTheTargetOnlyWhenComplete) {
  DosFixture f(Environment{{"KORMELDAVINTE_DRIVE_C_SIZE", "1000"}});
  f.a.Write("NEU.BIN", std::string(700, 'n'));
  f.a.Write("KLEIN.BIN", std::string(300, 'k'));
  const std::string old = f.c.Write("NEU.BIN", std::string(400, 'a'));
  EXPECT_EQ(f.dos.DiskFree(3), 600);
  for (const bool run : {false, true}) {
    const int rc = run ? DosCopyRun(f.dos, DosPath{0, {}}, DosPath{2, {}}).Copy("NEU.BIN", "NEU.BIN")
                       : f.dos.CopyFile(DosPath{0, {"NEU.BIN"}}, DosPath{2, {"NEU.BIN"}});
    EXPECT_EQ(rc, kDosWriteFault) << run;
    EXPECT_EQ(ReadFile(old), std::string(400, 'a')) << run;
    EXPECT_EQ(std::filesystem::directory_iterator(f.c.path())->path().filename(), "NEU.BIN") << run;
    EXPECT_EQ(f.dos.DiskFree(3), 600) << run;
  }
  // What fits replaces the old file, with the old file's permissions, and
  // the free space follows.
  ASSERT_EQ(chmod(old.c_str(), 0640), 0);
  ASSERT_EQ(f.dos.CopyFile(DosPath{0, {"KLEIN.BIN"}}, DosPath{2, {"NEU.BIN"}}), 0);
  EXPECT_EQ(ReadFile(old), std::string(300, 'k'));
  EXPECT_EQ(f.dos.DiskFree(3), 700);
  struct stat st;
  ASSERT_EQ(stat(old.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  const std::string outside = f.outside.Write("fremd.txt", "fremd");
  ASSERT_EQ(link(outside.c_str(), (f.c / "LINK.BIN").c_str()), 0);
  for (const bool run : {false, true}) {
    const int rc = run ? DosCopyRun(f.dos, DosPath{0, {}}, DosPath{2, {}}).Copy("KLEIN.BIN", "LINK.BIN")
                       : f.dos.CopyFile(DosPath{0, {"KLEIN.BIN"}}, DosPath{2, {"LINK.BIN"}});
    ASSERT_EQ(rc, 0) << run;
    EXPECT_EQ(ReadFile(outside), "fremd") << run;
    EXPECT_EQ(ReadFile(f.c / "LINK.BIN"), std::string(300, 'k')) << run;
  }
}

// A copy run keeps to the rules while the target directory changes under
// it: a name made by someone else meanwhile is overwritten, not doubled; a
// directory swapped for a link to the outside receives nothing.
TEST(DosCopyRun, TargetDirectoryChangedMeanwhile) {
  {
    DosFixture f;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) f.a.Write(name, name);
    std::filesystem::last_write_time(f.a / "A.TXT",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    const std::string sub = f.c.Mkdir("SUB");
    // Puts a foreign entry into SUB; `keep_time` hides the change from a look
    // at the directory's time.
    auto foreign = [&](const std::string& name, bool keep_time) {
      struct stat before;
      ASSERT_EQ(stat(sub.c_str(), &before), 0);
      f.c.Write("SUB/" + name, "fremd");
      if (keep_time) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, sub.c_str(), times, 0), 0);
      } else {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec - 10, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, sub.c_str(), times, 0), 0);
      }
    };
    DosCopyRun run(f.dos, DosPath{0, {}}, DosPath{2, {"SUB"}});
    ASSERT_EQ(run.Copy("A.TXT", "A.TXT"), 0);
    EXPECT_EQ(ReadFile(f.c / "SUB/A.TXT"), "A.TXT");
    EXPECT_EQ(std::filesystem::last_write_time(f.c / "SUB/A.TXT"), std::filesystem::last_write_time(f.a / "A.TXT"));
    // The same name: the open itself notices it.
    foreign("B.TXT", true);
    EXPECT_EQ(run.Copy("B.TXT", "B.TXT"), 0);
    EXPECT_EQ(ReadFile(f.c / "SUB/B.TXT"), "B.TXT");
    // Another spelling of the DOS name.
    foreign("c.txt", false);
    EXPECT_EQ(run.Copy("C.TXT", "C.TXT"), 0);
    EXPECT_EQ(ReadFile(f.c / "SUB/c.txt"), "C.TXT");
    EXPECT_FALSE(Exists(f.c / "SUB/C.TXT"));
    // SUB moves out of the drive and a link to it takes its place.
    const std::string moved = f.outside / "SUB";
    ASSERT_EQ(rename(sub.c_str(), moved.c_str()), 0);
    ASSERT_EQ(symlink(moved.c_str(), sub.c_str()), 0);
    EXPECT_EQ(run.Copy("D.TXT", "D.TXT"), kDosPathNotFound);
    EXPECT_FALSE(Exists(moved + "/D.TXT"));
  }
}

// A run takes the long way for a file it cannot copy the short way (here one
// to replace), and goes on correctly; a name it made twice is replaced, not
// doubled.
TEST(DosCopyRun, TakesTheLongWayAndGoesOn) {
  DosFixture f;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) f.a.Write(name, name);
  f.c.Write("B.TXT", "alt");
  DosCopyRun run(f.dos, DosPath{0, {}}, DosPath{2, {}});
  ASSERT_EQ(run.Copy("A.TXT", "X.TXT"), 0);
  ASSERT_EQ(run.Copy("C.TXT", "X.TXT"), 0);  // made by this run just now
  ASSERT_EQ(run.Copy("B.TXT", "B.TXT"), 0);
  ASSERT_EQ(run.Copy("A.TXT", "A.TXT"), 0);
  EXPECT_EQ(ReadFile(f.c / "X.TXT"), "C.TXT");
  EXPECT_EQ(ReadFile(f.c / "B.TXT"), "B.TXT");
  EXPECT_EQ(ReadFile(f.c / "A.TXT"), "A.TXT");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.c.path()), {}), 3);
}

// Files a run makes are listed afterwards in host order among those that
// were there, whatever order they were made in.
TEST(DosCopyRun, ListingAfterwardsKeepsHostOrder) {
  DosFixture f;
  for (const char* name : {"Z.TXT", "A.TXT", "N.TXT"}) f.a.Write(name, name);
  f.c.Write("M.TXT", "m");
  std::vector<DosDirEntry> found;
  DosPath dir;
  ASSERT_EQ(f.dos.Find("C:\\*.*", found, dir), 0);  // the target's listing is kept from here on
  {
    DosCopyRun run(f.dos, DosPath{0, {}}, DosPath{2, {}});
    for (const char* name : {"Z.TXT", "A.TXT", "N.TXT"}) ASSERT_EQ(run.Copy(name, name), 0);
  }
  ASSERT_EQ(f.dos.Find("C:\\*.*", found, dir), 0);
  std::vector<std::string> names;
  for (const auto& e : found) names.push_back(e.name + " " + std::to_string(e.size));
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT 5", "M.TXT 1", "N.TXT 5", "Z.TXT 5"}));
}

// A replacement counts against the free space while it is written, takes the
// old file's place (and its host name) only on Commit, and leaves nothing
// when it is not committed.
TEST(DosFiles, ReplacementTakesThePlaceOnlyWhenComplete) {
  DosFixture f(Environment{{"KORMELDAVINTE_DRIVE_C_SIZE", "1000"}});
  const std::string old = f.c.Write("alt.txt", std::string(300, 'a'));
  EXPECT_EQ(f.dos.DiskFree(3), 700);
  {
    PendingFile r(f.dos.drives());
    ASSERT_EQ(f.dos.BeginFile(DosPath{2, {"ALT.TXT"}}, r), 0);
    EXPECT_EQ(r.Write(std::string(500, 'n')), 0);
    EXPECT_EQ(f.dos.DiskFree(3), 200);  // old and new side by side
    EXPECT_EQ(r.Write(std::string(500, 'n')), kDosWriteFault);
    EXPECT_EQ(ReadFile(old), std::string(300, 'a'));
  }  // not committed
  EXPECT_EQ(f.dos.DiskFree(3), 700);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.c.path()), {}), 1);
  {
    PendingFile r(f.dos.drives());
    ASSERT_EQ(f.dos.BeginFile(DosPath{2, {"ALT.TXT"}}, r), 0);
    EXPECT_EQ(r.Write("neu"), 0);
    EXPECT_EQ(r.Commit(), 0);
  }
  EXPECT_EQ(ReadFile(old), "neu");  // the same host name
  EXPECT_EQ(f.dos.DiskFree(3), 997);
  PendingFile device(f.dos.drives()), dir(f.dos.drives());
  EXPECT_EQ(f.dos.BeginFile(DosPath{2, {"NUL.TXT"}}, device), kDosAccessDenied);
  f.c.Mkdir("SUB");
  EXPECT_EQ(f.dos.BeginFile(DosPath{2, {"SUB"}}, dir), kDosAccessDenied);
  EXPECT_EQ(f.dos.BeginFile(DosPath{2, {"FEHLT", "X"}}, dir), kDosPathNotFound);
}

// What a signal handler removes: the temporary file of the replacement being
// written, and nothing once it took its place.
TEST(DosFiles, ASignalRemovesTheReplacementBeingWritten) {
  DosFixture f;
  const std::string old = f.c.Write("ALT.TXT", "alt");
  auto temporaries = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.c.path()))
      n += e.path().filename().string().rfind(".kdv-", 0) == 0 ? 1 : 0;
    return n;
  };
  PendingFile r(f.dos.drives());
  ASSERT_EQ(f.dos.BeginFile(DosPath{2, {"ALT.TXT"}}, r), 0);
  EXPECT_EQ(r.Write("halb"), 0);
  EXPECT_EQ(temporaries(), 1);
  PendingFile::RemoveNow();  // as the interpreter's handlers do
  EXPECT_EQ(temporaries(), 0);
  EXPECT_EQ(ReadFile(old), "alt");
  PendingFile done(f.dos.drives());
  ASSERT_EQ(f.dos.BeginFile(DosPath{2, {"ALT.TXT"}}, done), 0);
  EXPECT_EQ(done.Write("neu"), 0);
  EXPECT_EQ(done.Commit(), 0);
  PendingFile::RemoveNow();
  EXPECT_EQ(ReadFile(old), "neu");
}

TEST(DosFiles, RenameKeepsToItsDirectoryAndFreeNames) {
  DosFixture f;
  f.c.Write("a.txt", "a");
  f.c.Write("B.TXT", "b");
  f.c.Mkdir("SUB");
  EXPECT_EQ(f.dos.Rename(DosPath{2, {"A.TXT"}}, DosPath{2, {"C.TXT"}}), 0);
  EXPECT_EQ(ReadFile(f.c / "C.TXT"), "a");
  EXPECT_EQ(f.dos.Rename(DosPath{2, {"C.TXT"}}, DosPath{2, {"B.TXT"}}), kDosAccessDenied);  // taken
  EXPECT_EQ(f.dos.Rename(DosPath{2, {"C.TXT"}}, DosPath{2, {"CON"}}), kDosAccessDenied);    // a device
  EXPECT_EQ(f.dos.Rename(DosPath{2, {"FEHLT.TXT"}}, DosPath{2, {"D.TXT"}}), kDosFileNotFound);
  EXPECT_EQ(f.dos.Rename(DosPath{2, {"SUB"}}, DosPath{2, {"D"}}), kDosFileNotFound);  // files only
  EXPECT_EQ(ReadFile(f.c / "B.TXT"), "b");
  EXPECT_TRUE(Exists(f.c / "C.TXT"));
}

TEST(DosFiles, DeviceNamesAreNeverMadeOnTheHost) {
  DosFixture f;
  DosFile file;
  EXPECT_EQ(f.dos.Create("C:\\NUL", file), kDosAccessDenied);
  EXPECT_EQ(f.dos.Create("C:\\con.txt", file), kDosAccessDenied);
  EXPECT_EQ(f.dos.Create("C:\\FEHLT\\PRN", file), kDosPathNotFound);
  EXPECT_EQ(f.dos.MakeDirectory("C:\\LPT1"), kDosAccessDenied);
  EXPECT_EQ(f.dos.Delete("C:\\AUX"), kDosAccessDenied);
  EXPECT_EQ(f.dos.RemoveDirectory("C:\\NUL"), kDosPathNotFound);
  f.a.Write("Q.TXT", "q");
  EXPECT_EQ(f.dos.CopyFile(DosPath{0, {"Q.TXT"}}, DosPath{2, {"COM1.TXT"}}), kDosAccessDenied);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.c.path()), {}), 0);
}

TEST(DosEnvironment, LookupByUpperCasedName) {
  DosFixture f(Environment{{"PATH", "C:\\"}, {"lower", "x"}});
  EXPECT_EQ(f.dos.GetEnv("path"), "C:\\");
  EXPECT_EQ(f.dos.GetEnv("lower"), "");  // the entry is not upper case, the name is
  EXPECT_EQ(f.dos.GetEnv("FEHLT"), "");
}

}  // namespace
}  // namespace kdv
