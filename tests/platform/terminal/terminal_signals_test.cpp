#include "platform/terminal/terminal_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/running_child.h"

namespace kdv {
namespace {

// Ctrl-Break from outside while the command interpreter runs: the child is
// ended at once (not when it finishes by itself), and the break stays
// pending for the program's next key read.
TEST(TerminalSignals, BreakEndsTheRunningChild) {
  TerminalSignals signals(-1);
  pid_t pid = 0;
  char sleep_path[] = "/bin/sleep";
  char seconds[] = "30";
  char* argv[] = {sleep_path, seconds, nullptr};
  ASSERT_EQ(posix_spawn(&pid, sleep_path, nullptr, nullptr, argv, environ), 0);
  g_running_child_pid.store(pid);
  raise(SIGINT);
  EXPECT_TRUE(signals.BreakPending());
  // Gone already: reaped by the handler, or a zombie waiting to be.
  int status = 0;
  const pid_t r = waitpid(pid, &status, WNOHANG);
  EXPECT_TRUE((r < 0 && errno == ECHILD) || (r == pid && WIFSIGNALED(status)))
      << "the child still runs: " << r;
  g_running_child_pid.store(0);
  if (r == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(signals.TakeBreak());
  EXPECT_FALSE(signals.BreakPending());
}

}  // namespace
}  // namespace kdv
