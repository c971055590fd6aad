#include "platform/terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/base/running_child.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

// Ctrl-Break from outside (SIGINT) while the command interpreter runs: the
// child is ended at once (not when it finishes by itself), and the break
// stays pending for the program's next key read.
TEST(TerminalSignals, BreakEndsTheRunningChild) {
  TerminalSignals signals(-1);
  pid_t pid = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  ASSERT_EQ(posix_spawn(&pid, sleep_path, nullptr, &attr, argv, environ), 0);
  g_running_child_pid.store(pid);
  raise(SIGINT);
  EXPECT_TRUE(signals.BreakPending());
  // Gone already: reaped by the handler, or a zombie waiting to be.
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  EXPECT_TRUE((r < 0 && errno == ECHILD) || (r == pid && WIFSIGNALED(status))) << "the child still runs: " << r;
  g_running_child_pid.store(0);
  if (r == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(signals.TakeBreak());
  EXPECT_FALSE(signals.BreakPending());
}

// SIGTERM, or any other signal that ends a process, while a command runs:
// the command's whole process group is ended (SIGTERM, then SIGKILL for one
// that ignores it) before the program exits, within a bounded time.
TEST(TerminalSignals, TerminateEndsTheCommandsWholeGroupFirst) {
  struct Case {
    int sig;
    bool ignores;
  };
  for (const Case k : {Case{SIGTERM, false}, Case{SIGTERM, true}, Case{SIGUSR1, false}, Case{SIGALRM, false},
                       Case{SIGXCPU, false}, Case{SIGSYS, false}, Case{SIGRTMIN, false}}) {
    const int sig = k.sig;
    const bool ignores = k.ignores;
    SCOPED_TRACE(sig);
    test::TempDir dir;
    const std::string record = dir / "sleeper";
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      prctl(PR_SET_CHILD_SUBREAPER, 1);  // as the program running commands is
      TerminalSignals signals(-1);
      posix_spawnattr_t attr;
      posix_spawnattr_init(&attr);
      posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attr, 0);
      char sh[] = "/bin/sh", c[] = "-c";
      std::string script = std::string(ignores ? "trap '' TERM; " : "") + "sleep 30 & echo $! > " + record +
                           ".part; mv " + record + ".part " + record + "; wait";
      char* argv[] = {sh, c, script.data(), nullptr};
      pid_t group = 0;
      if (posix_spawn(&group, sh, nullptr, &attr, argv, environ) != 0) _exit(90);
      g_running_child_pid.store(group);
      for (int i = 0; i < 500 && !test::Exists(record); ++i) usleep(10000);
      raise(sig);
      _exit(91);
    }
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status)) << ignores;
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig) << ignores;
    EXPECT_LT(took, std::chrono::seconds(ignores ? 8 : 4)) << ignores;
    const std::string sleeper = test::ReadFile(record);
    ASSERT_FALSE(sleeper.empty()) << ignores;
    EXPECT_TRUE(test::ProcessEnds(std::stoi(sleeper), 100)) << "the command outlived the program: " << ignores;
  }
}

}  // namespace
}  // namespace kdv
