#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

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
    problem = dos.Start({{"KORMELDAVINTE_DRIVE_C", c.path()}, {"COMSPEC", ""}, {"RECORD", record / "arg"}},
                        a.path());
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
  struct sigaction ignore{}, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGUSR1, &ignore, &old);
  std::string output;
  int code = 0;
  const std::string tail = "/C COPY A:\\*.*    C:\\WQZ7";
  EXPECT_EQ(f.dos.Execute(prog, tail, [&](std::string_view b) { output += b; }, &code), 0);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ReadFile(f.record / "arg"), tail);  // every blank arrives
  EXPECT_NE(output.find("leer\n"), std::string::npos) << output;
  EXPECT_NE(output.find("fehler\n"), std::string::npos) << output;
  EXPECT_NE(output.find("SigIgn:\t0000000000000000"), std::string::npos) << output;
  EXPECT_EQ(g_running_child_pid.load(), 0);
}

TEST(DosExecute, CutsTailAndPathAndReportsMissingPrograms) {
  ExecFixture f;
  const std::string prog = f.Script("printf '%s' \"$1\" > \"$RECORD\"\n");
  EXPECT_EQ(f.dos.Execute(prog, std::string(200, 'x'), {}), 0);
  EXPECT_EQ(ReadFile(f.record / "arg"), std::string(126, 'x'));
  EXPECT_EQ(f.dos.Execute("", "/C DIR", {}), kDosFileNotFound);
  EXPECT_EQ(f.dos.Execute(f.bin / "fehlt", "/C DIR", {}), kDosFileNotFound);
  // A path longer than 79 characters is cut and so names no program.
  const std::string deep = f.bin.Mkdir(std::string(90, 'd'));
  const std::string far = deep + "/prog.sh";
  std::filesystem::copy_file(prog, far);
  EXPECT_EQ(f.dos.Execute(far, "/C DIR", {}), kDosFileNotFound);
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
  const std::string prog = f.Script(
      "printf 'Q:\\nC:\\\\..\\\\..\\nC:\\\\FEHLT\\nZ:\\\\X\\n\\001\\002\\n' > \"$KORMELDAVINTE_STATE\"\n");
  ASSERT_EQ(f.dos.Execute(prog, "/C", {}), 0);
  EXPECT_EQ(f.dos.CurrentDirectory(0), "A:\\");
  EXPECT_EQ(f.dos.CurrentDirectory(3), "C:\\");
}

TEST(DosExecute, StateIsWrittenOnlyIntoAnExistingFile) {
  ExecFixture f;
  EXPECT_FALSE(f.dos.SaveState(f.bin / "neu"));
  EXPECT_FALSE(test::Exists(f.bin / "neu"));
  const std::string victim = f.bin.Write("opfer", "bleibt");
  ASSERT_EQ(symlink(victim.c_str(), (f.bin / "link").c_str()), 0);
  EXPECT_FALSE(f.dos.SaveState(f.bin / "link"));
  EXPECT_EQ(ReadFile(victim), "bleibt");
  const std::string state = f.bin.Write("state", "");
  ASSERT_EQ(f.dos.ChangeDirectory("C:\\WQZ7"), 0);
  EXPECT_TRUE(f.dos.SaveState(state));
  EXPECT_EQ(ReadFile(state), "A:\nA:\\\nC:\\WQZ7\n");
}

}  // namespace
}  // namespace kdv
