#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/base/running_child.h"
#include "platform/msdos/dos.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

using test::ReadFile;
using test::TempDir;

constexpr const char* kInterpreter = KDV_BINARY_DIR "/kormeldavinte-command";

struct ExecFixture {
  ExecFixture() {
    c.Mkdir("WQZ7");
    problem = dos.Start({{"KORMELDAVINTE_DRIVE_C", c.path()}, {"COMSPEC", ""}, {"RECORD", record / "arg"}}, a.path());
  }
  std::string Script(const std::string& body) {
    const std::string path = bin.Write("prog.sh", "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
  }
  TempDir a, c, bin, record;
  Dos dos;
  std::string problem;
};

TEST(DosExecute, PassesTheTailAsOneArgumentAndCollectsOutput) {
  ExecFixture f;
  ASSERT_EQ(f.problem, "");
  const std::string prog = f.Script(
      "printf '%s' \"$1\" > \"$RECORD\"\n"
      "if read line; then echo eingabe; else echo leer; fi\n"
      "echo fehler >&2\n"
      "grep '^SigIgn' /proc/$$/status\n"
      "exit 3\n");
  // The child must not inherit an ignored signal.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &old);
  std::string output;
  int code = 0;
  const std::string tail = "/C COPY A:\\*.*    C:\\WQZ7";
  EXPECT_EQ(f.dos.Execute(
                prog, tail, [&](std::string_view b) { output += b; }, &code),
            0);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ReadFile(f.record / "arg"), tail);  // every blank arrives
  EXPECT_NE(output.find("leer\n"), std::string::npos) << output;
  EXPECT_NE(output.find("fehler\n"), std::string::npos) << output;
  EXPECT_NE(output.find("SigIgn:\t0000000000000000"), std::string::npos) << output;
  EXPECT_EQ(g_running_child_pid.load(), 0);
}

TEST(DosExecute, CutsTheTailNeverTheProgramPathAndSaysWhyNothingStarted) {
  ExecFixture f;
  const std::string prog = f.Script("printf '%s' \"$1\" > \"$RECORD\"\n");
  EXPECT_EQ(f.dos.Execute(prog, std::string(200, 'x'), {}), 0);
  EXPECT_EQ(ReadFile(f.record / "arg"), std::string(126, 'x'));
  EXPECT_EQ(f.dos.Execute("", "/C DIR", {}), kDosFileNotFound);
  EXPECT_NE(f.dos.ExecuteProblem().find("COMSPEC"), std::string::npos) << f.dos.ExecuteProblem();
  EXPECT_EQ(f.dos.Execute(f.bin / "fehlt", "/C DIR", {}), kDosFileNotFound);
  EXPECT_NE(f.dos.ExecuteProblem().find(f.bin / "fehlt"), std::string::npos) << f.dos.ExecuteProblem();
  EXPECT_NE(f.dos.ExecuteProblem().find("nicht vorhanden"), std::string::npos) << f.dos.ExecuteProblem();
  const std::string plain = f.bin.Write("plain", "#!/bin/sh\n");
  EXPECT_EQ(f.dos.Execute(plain, "/C DIR", {}), kDosFileNotFound);
  EXPECT_NE(f.dos.ExecuteProblem().find("Berechtigung"), std::string::npos) << f.dos.ExecuteProblem();
  // A host path is no DOS path: one of 200 characters runs as it is.
  const std::string deep = f.bin.Mkdir(std::string(90, 'd') + "/" + std::string(90, 'e'));
  const std::string far = deep + "/prog.sh";
  std::filesystem::copy_file(prog, far);
  ASSERT_GT(far.size(), 180u);
  EXPECT_EQ(f.dos.Execute(far, "/C DIR", {}), 0);
  EXPECT_EQ(ReadFile(f.record / "arg"), "/C DIR");
  EXPECT_EQ(f.dos.ExecuteProblem(), "");
}

TEST(DosExecute, AnEmptyComspecIsNamedAsSuch) {
  ExecFixture f;  // COMSPEC set, and empty
  ASSERT_EQ(f.problem, "");
  EXPECT_EQ(f.dos.Execute(f.dos.GetEnv("COMSPEC"), "/C DIR", {}), kDosFileNotFound);
  EXPECT_EQ(f.dos.ExecuteProblem(), "COMSPEC ist gesetzt, aber leer: kein Befehlsinterpreter.");
}

TEST(DosExecute, ANulInTheTailReachesTheCommandAsAnInvalidNameCharacter) {
  ExecFixture f;
  const std::string prog = f.Script("printf '%s' \"$1\" > \"$RECORD\"\n");
  const std::string tail = std::string("/C MD C:\\AB") + '\0' + "CD";
  EXPECT_EQ(f.dos.Execute(prog, tail, {}), 0);
  EXPECT_EQ(ReadFile(f.record / "arg"), std::string("/C MD C:\\AB\1CD"));
  // The interpreter refuses that name rather than making C:\AB.
  EXPECT_EQ(f.dos.Execute(kInterpreter, tail, {}), 0);
  EXPECT_FALSE(test::Exists(f.c / "AB"));
}

TEST(DosExecute, ChildChangesOfDriveAndDirectoryStay) {
  ExecFixture f;
  std::string output;
  auto sink = [&](std::string_view b) { output += b; };
  ASSERT_EQ(f.dos.Execute(kInterpreter, "/C CD C:\\WQZ7", sink), 0);
  EXPECT_EQ(f.dos.CurrentDirectory(3), "C:\\WQZ7");
  EXPECT_EQ(f.dos.CurrentDirectory(0), "A:\\");
  ASSERT_EQ(f.dos.Execute(kInterpreter, "/C C:", sink), 0);
  EXPECT_EQ(f.dos.CurrentDirectory(0), "C:\\WQZ7");
  // The child starts in the state the parent has.
  ASSERT_EQ(f.dos.Execute(kInterpreter, "/C CD", sink), 0);
  EXPECT_EQ(output, "C:\\WQZ7\r\n");
  ASSERT_EQ(f.dos.Execute(kInterpreter, "/C A:", sink), 0);
  EXPECT_EQ(f.dos.CurrentDirectory(0), "A:\\");
  EXPECT_EQ(f.dos.CurrentDirectory(3), "C:\\WQZ7");
}

TEST(DosExecute, StateFileFromAChildIsChecked) {
  ExecFixture f;
  // A child that writes a hostile state: unknown drives, paths out, garbage.
  const std::string prog =
      f.Script("printf 'Q:\\nC:\\\\..\\\\..\\nC:\\\\FEHLT\\nZ:\\\\X\\n\\001\\002\\n' >&\"$KORMELDAVINTE_STATE\"\n");
  ASSERT_EQ(f.dos.Execute(prog, "/C", {}), 0);
  EXPECT_EQ(f.dos.CurrentDirectory(0), "A:\\");
  EXPECT_EQ(f.dos.CurrentDirectory(3), "C:\\");
}

// The state reaches the child through an inherited memory file: no file in
// a temporary directory, so a TMPDIR that names nothing changes nothing, and
// nothing is left behind.
TEST(DosExecute, StateHandOverNeedsNoTemporaryDirectory) {
  ExecFixture f;
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", "/nonexistent", 1);
  std::string output;
  ASSERT_EQ(f.dos.Execute(kInterpreter, "/C CD C:\\WQZ7", {}), 0);
  EXPECT_EQ(f.dos.CurrentDirectory(3), "C:\\WQZ7");
  const std::string prog = f.Script("ls -l /proc/$$/fd/$KORMELDAVINTE_STATE\n");
  ASSERT_EQ(f.dos.Execute(prog, "/C", [&](std::string_view b) { output += b; }), 0);
  EXPECT_NE(output.find("memfd:"), std::string::npos) << output;
  if (old != nullptr)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

TEST(DosExecute, StateIsWrittenOnlyIntoARegularFile) {
  ExecFixture f;
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_FALSE(f.dos.SaveState(fds[1]));
  EXPECT_FALSE(f.dos.LoadState(fds[0]));
  close(fds[0]);
  close(fds[1]);
  EXPECT_FALSE(f.dos.SaveState(-1));
  const int fd = open(f.bin.Write("state", "alter, laengerer Inhalt").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(f.dos.ChangeDirectory("C:\\WQZ7"), 0);
  EXPECT_TRUE(f.dos.SaveState(fd));
  close(fd);
  EXPECT_EQ(ReadFile(f.bin / "state"), "A:\nA:\\\nC:\\WQZ7\n");
}

// A Ctrl-Break while a program runs goes to its whole process group; one
// that ignores it is ended all the same, within a bounded time.
TEST(DosExecute, ABreakStopsTheWholeGroup) {
  ExecFixture f;
  for (const bool ignores : {false, true}) {
    const std::string prog = f.Script(std::string(ignores ? "trap '' INT\n" : "") +
                                      "sleep 30 >/dev/null 2>&1 &\necho $! > \"$RECORD\"\necho los\nwait\n");
    std::string output;
    int calls = 0, code = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(f.dos.Execute(
                  prog, "/C", [&](std::string_view b) { output += b; }, &code,
                  [&] { return !output.empty() && ++calls == 1; }),
              0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(code, 0) << ignores;
    EXPECT_LT(took, std::chrono::seconds(ignores ? 4 : 2)) << ignores;
    const int sleeper = std::stoi(ReadFile(f.record / "arg"));
    EXPECT_TRUE(test::ProcessEnds(sleeper, 1000)) << "the background sleep outlived its group";
  }
}

}  // namespace
}  // namespace kdv
