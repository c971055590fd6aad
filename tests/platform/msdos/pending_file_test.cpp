#include "platform/msdos/pending_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/msdos/dos_drives.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;

std::string Temporary(pid_t pid, int n) { return ".kdv-" + std::to_string(pid) + "-" + std::to_string(n) + ".tmp"; }

std::string ExeOf(pid_t pid) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// A run killed while it writes a file's new content leaves its hidden
// temporary behind. The next write into that directory removes it, and the
// temporary of a process number now used by another program; those of this
// program's running processes (another one, and this one), and names that
// only look alike, stay.
TEST(PendingFile, TheNextWriteRemovesTheTemporariesOfKilledRuns) {
  TempDir c;
  c.Write("ALT.TXT", "alt");
  const std::string dir = std::filesystem::canonical(c.path()).string();

  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0) {
    DriveTable drives;
    drives.Map(2, dir);
    PendingFile file(drives);
    if (file.Begin({2, dir, "ALT.TXT", "ALT.TXT", 3}) != 0 || file.Write("halb") != 0) ::_exit(1);
    ::kill(::getpid(), SIGKILL);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  std::string leftover;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".kdv-" + std::to_string(killed) + "-", 0) == 0)
      leftover = e.path().filename().string();
  ASSERT_FALSE(leftover.empty()) << "the killed run left no temporary";
  EXPECT_EQ(ReadFile(c / leftover), "halb");

  // Another running process of this program, and a running process of
  // another program.
  const pid_t sibling = ::fork();
  ASSERT_GE(sibling, 0);
  if (sibling == 0) {
    ::pause();
    ::_exit(0);
  }
  const pid_t stranger = ::fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const std::string own_exe = ExeOf(::getpid());
  for (int i = 0; i < 5000 && ExeOf(stranger) == own_exe; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(ExeOf(stranger), own_exe);

  const std::string kept[] = {Temporary(sibling, 1), Temporary(::getpid(), 999), ".kdv-x1-1.tmp",
                              ".kdv-" + std::to_string(killed) + "-.tmp", "kdv-" + std::to_string(killed) + "-1.tmp"};
  for (const std::string& name : kept) c.Write(name, "x");
  const std::string strangers = c.Write(Temporary(stranger, 1), "x");
  c.Mkdir(Temporary(killed, 2));  // a directory is never one of them

  DriveTable drives;
  drives.Map(2, dir);
  PendingFile file(drives);
  ASSERT_EQ(file.Begin({2, dir, "NEU.TXT", "NEU.TXT", {}}), 0);
  ASSERT_EQ(file.Write("neu"), 0);
  ASSERT_EQ(file.Commit(), 0);

  EXPECT_FALSE(Exists(c / leftover));
  EXPECT_FALSE(Exists(strangers));
  for (const std::string& name : kept) EXPECT_TRUE(Exists(c / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(c / Temporary(killed, 2)));
  EXPECT_EQ(ReadFile(c / "NEU.TXT"), "neu");
  EXPECT_EQ(ReadFile(c / "ALT.TXT"), "alt");

  for (const pid_t pid : {sibling, stranger}) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// New content under a free name and in place of an old file: nothing is
// visible before Commit, and a name someone else made meanwhile is never
// replaced.
TEST(PendingFile, NamesTheContentOnlyOnCommitAndNeverOverAForeignName) {
  TempDir c;
  const std::string dir = std::filesystem::canonical(c.path()).string();
  DriveTable drives;
  drives.Map(2, dir);
  c.Write("ALT.TXT", "alt");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing" : "new");
    PendingFile file(drives);
    const std::string name = replace ? "ALT.TXT" : "NEU.TXT";
    ASSERT_EQ(file.Begin({2, dir, name, name, replace ? std::optional<std::uint64_t>(3) : std::nullopt}), 0);
    ASSERT_EQ(file.Write("inhalt"), 0);
    EXPECT_EQ(ReadFile(c / "ALT.TXT"), "alt");
    if (!replace) {
      EXPECT_FALSE(Exists(c / "NEU.TXT"));
    }
    ASSERT_EQ(file.Commit(), 0);
    EXPECT_EQ(ReadFile(c / name), "inhalt");
    EXPECT_FALSE(file.Pending());
  }
  PendingFile late(drives);
  ASSERT_EQ(late.Begin({2, dir, "SPAET.TXT", "SPAET.TXT", {}}), 0);
  ASSERT_EQ(late.Write("meins"), 0);
  const std::string foreign = c.Write("SPAET.TXT", "fremd");
  EXPECT_EQ(late.Commit(), kDosAccessDenied);
  EXPECT_TRUE(late.NameTaken());
  EXPECT_EQ(ReadFile(foreign), "fremd");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);  // ALT, NEU, SPAET: nothing else
}

}  // namespace
}  // namespace kdv

namespace kdv {
namespace {

std::string HashOf(const std::string& bytes) {
  Sha256 h;
  h.Update(bytes);
  return h.FinishHex();
}

// The installation's checks: the hash of what was written, by either way
// of writing, new file or replacement; with verify, a content that differs
// on the medium from what was written is never named, and the old file stays.
TEST(PendingFile, ChecksHashWhatIsWrittenAndVerifyRefusesAChangedContent) {
  TempDir c;
  const std::string dir = std::filesystem::canonical(c.path()).string();
  DriveTable drives;
  drives.Map(2, dir);
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('a' + i % 23);
  const std::string source = c.Write("QUELLE.BIN", big);

  for (const WriteChecks checks : {WriteChecks{true, false, false}, WriteChecks{true, true, true}}) {
    PendingFile made(drives, checks);
    ASSERT_EQ(made.Begin({2, dir, "NEU.BIN", "NEU.BIN", {}}), 0);
    const int in = ::open(source.c_str(), O_RDONLY);
    struct stat st;
    ASSERT_EQ(::fstat(in, &st), 0);
    ASSERT_EQ(made.Fill(in, st), 0);
    ASSERT_EQ(made.Commit(), 0);
    EXPECT_EQ(made.sha256(), HashOf(big));
    EXPECT_EQ(ReadFile(c / "NEU.BIN"), big);
    EXPECT_FALSE(made.Replaced());
    EXPECT_EQ(made.HostPath(), dir + "/NEU.BIN");

    PendingFile replaced(drives, checks);
    ASSERT_EQ(replaced.Begin({2, dir, "NEU.BIN", "NEU.BIN", big.size()}), 0);
    ASSERT_EQ(replaced.Write("kurz"), 0);
    ASSERT_EQ(replaced.Commit(), 0);
    EXPECT_EQ(replaced.sha256(), HashOf("kurz"));
    EXPECT_TRUE(replaced.Replaced());
    std::filesystem::remove(c / "NEU.BIN");
  }

  // Without checks nothing is hashed.
  PendingFile plain(drives);
  ASSERT_EQ(plain.Begin({2, dir, "ALT.TXT", "ALT.TXT", {}}), 0);
  ASSERT_EQ(plain.Write("alt"), 0);
  ASSERT_EQ(plain.Commit(), 0);
  EXPECT_EQ(plain.sha256(), "");

  // A replacement's content, changed on the medium behind the writer's back
  // (its hidden name is reachable), fails the read-back.
  PendingFile changed(drives, {true, true, true});
  ASSERT_EQ(changed.Begin({2, dir, "ALT.TXT", "ALT.TXT", 3}), 0);
  ASSERT_EQ(changed.Write("neuer Inhalt"), 0);
  std::string hidden;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".kdv-", 0) == 0) hidden = e.path().string();
  ASSERT_FALSE(hidden.empty());
  {
    std::FILE* f = std::fopen(hidden.c_str(), "r+");
    ASSERT_NE(f, nullptr);
    std::fputs("X", f);
    std::fclose(f);
  }
  EXPECT_EQ(changed.Commit(), kDosDataError);
  EXPECT_EQ(ReadFile(c / "ALT.TXT"), "alt");
  EXPECT_FALSE(Exists(hidden));
}

}  // namespace
}  // namespace kdv
