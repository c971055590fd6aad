#include "platform/terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/running_child.h"
#include "platform/terminal/write_all.h"

namespace kdv {
namespace {

// Every signal whose default ends the process (but those of a crash), sent
// from outside or by a limit; the real-time signals are added at run time.
constexpr int kTerminateSignals[] = {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                     SIGXCPU, SIGTRAP, SIGSYS,  SIGPIPE, SIGIO,   SIGPWR,  SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kFlagSignals[] = {SIGINT, SIGWINCH};

struct SignalState {
  int tty_fd = -1;
  termios original{};
  bool have_original = false;
  // Room for the mode switches and a palette load of 16 colours.
  char leave[1024]{};
  std::size_t leave_len = 0;
  char enter[1024]{};
  std::size_t enter_len = 0;
  int wake_read = -1;
  int wake_write = -1;
  volatile sig_atomic_t brk = 0;
  volatile sig_atomic_t resize = 0;
  volatile sig_atomic_t resume = 0;
  struct sigaction previous[NSIG] {};
  bool installed = false;
};

SignalState g_state;

void Wake() {
  const int saved = errno;
  const char byte = 1;
  if (g_state.wake_write >= 0) {
    [[maybe_unused]] const ssize_t n = write(g_state.wake_write, &byte, 1);
  }
  errno = saved;
}

void LeaveScreen() {
  if (g_state.tty_fd < 0) return;
  WriteAll(g_state.tty_fd, g_state.leave, g_state.leave_len);
  if (g_state.have_original) tcsetattr(g_state.tty_fd, TCSANOW, &g_state.original);
}

// The running child, which normally leads a process group of its own, and
// that group. Once reaped, its pid is never signalled again: it may belong
// to another process by then.
struct RunningChild {
  int pid;
  bool reaped = false;

  void Signal(int sig) {
    kill(-pid, sig);
    if (!reaped) kill(pid, sig);
  }
  // Waits up to `ms` for the child and its whole group to be gone.
  bool GoneWithin(int ms) {
    for (int waited = 0;; waited += 10) {
      if (!reaped) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        reaped = r == pid || (r < 0 && errno == ECHILD);
      }
      // Members left without their parent come to this program (it is their
      // subreaper) and are reaped here, so that none lingers as a zombie.
      while (waitpid(-pid, nullptr, WNOHANG) > 0) {
      }
      if (reaped && kill(-pid, 0) != 0) return true;
      if (waited >= ms) return false;
      poll(nullptr, 0, 10);
    }
  }
};

// Ends the running command's process group (the interpreter and whatever
// wraps it): SIGTERM, which lets it remove a half-written file, and SIGKILL
// for what is left after two seconds; bounded either way.
void EndChild(bool gently) {
  const int saved = errno;
  RunningChild child{g_running_child_pid.load()};
  if (child.pid > 0) {
    if (gently) child.Signal(SIGTERM);
    if (!gently || !child.GoneWithin(2000)) {
      child.Signal(SIGKILL);
      child.GoneWithin(1000);
    }
  }
  errno = saved;
}

void OnFlagSignal(int sig) {
  if (sig == SIGINT) {
    g_state.brk = 1;
    // SIGINT from outside ends the program, at its next key read: a running
    // command is ended first (it would keep the break waiting for as long as
    // it runs). Ctrl+C typed on the keyboard is no signal here; the program
    // hands that to the running command itself.
    EndChild(true);
  }
  if (sig == SIGWINCH) g_state.resize = 1;
  Wake();
}

void OnTerminate(int sig) {
  EndChild(true);
  LeaveScreen();
  _exit(128 + sig);
}

void OnCrash(int sig) {
  EndChild(false);
  LeaveScreen();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnStop(int) {
  const int saved = errno;
  termios program_modes{};
  const bool have_modes = g_state.tty_fd >= 0 && tcgetattr(g_state.tty_fd, &program_modes) == 0;
  LeaveScreen();
  // SIGSTOP, not SIGTSTP: the kernel discards a terminal stop for a process
  // group without a job-control shell, and the request came from outside.
  raise(SIGSTOP);
  // Continued: back into the full-screen mode.
  if (have_modes) tcsetattr(g_state.tty_fd, TCSANOW, &program_modes);
  if (g_state.tty_fd >= 0) WriteAll(g_state.tty_fd, g_state.enter, g_state.enter_len);
  g_state.resume = 1;
  g_state.resize = 1;  // the size may have changed while stopped
  Wake();
  errno = saved;
}

// Past the file size limit a write fails (a print file then stops with a
// run-time error) instead of the signal ending the program. A handler, not
// SIG_IGN, so that the programs the installer starts get the default again.
void OnFileSizeLimit(int) {}

// Calls f for every terminating signal, the real-time ones included.
template <typename F>
void ForEachTerminateSignal(F f) {
  for (int s : kTerminateSignals) f(s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  for (int s : kFlagSignals) sigaddset(&sa.sa_mask, s);
  // A second terminating signal waits until the first has ended the program.
  ForEachTerminateSignal([&](int s) { sigaddset(&sa.sa_mask, s); });
  sa.sa_flags = 0;  // no SA_RESTART: a wait must notice the signal
  sigaction(sig, &sa, &g_state.previous[sig]);
}

void Restore(int sig) { sigaction(sig, &g_state.previous[sig], nullptr); }

bool TakeFlag(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

void CopyInto(char* dest, std::size_t cap, std::size_t& len, std::string_view bytes) {
  const std::size_t n = bytes.size() < cap ? bytes.size() : cap;
  // Length zero first, so that a handler never writes half-copied bytes.
  len = 0;
  std::memcpy(dest, bytes.data(), n);
  len = n;
}

}  // namespace

TerminalSignals::TerminalSignals(int tty_fd) {
  g_state.tty_fd = tty_fd;
  g_state.have_original = tcgetattr(tty_fd, &g_state.original) == 0;
  g_state.brk = 0;
  g_state.resize = 0;
  g_state.resume = 0;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_state.wake_read = fds[0];
    g_state.wake_write = fds[1];
  }
  for (int s : kFlagSignals) Install(s, OnFlagSignal);
  ForEachTerminateSignal([](int s) { Install(s, OnTerminate); });
  for (int s : kCrashSignals) Install(s, OnCrash);
  Install(SIGTSTP, OnStop);
  Install(SIGXFSZ, OnFileSizeLimit);
  g_state.installed = true;
}

TerminalSignals::~TerminalSignals() {
  for (int s : kFlagSignals) Restore(s);
  ForEachTerminateSignal(Restore);
  for (int s : kCrashSignals) Restore(s);
  Restore(SIGTSTP);
  Restore(SIGXFSZ);
  g_state.installed = false;
  g_state.leave_len = g_state.enter_len = 0;
  g_state.tty_fd = -1;
  if (g_state.wake_read >= 0) close(g_state.wake_read);
  if (g_state.wake_write >= 0) close(g_state.wake_write);
  g_state.wake_read = g_state.wake_write = -1;
}

void TerminalSignals::SetLeaveSequence(std::string_view bytes) {
  CopyInto(g_state.leave, sizeof g_state.leave, g_state.leave_len, bytes);
}

void TerminalSignals::SetEnterSequence(std::string_view bytes) {
  CopyInto(g_state.enter, sizeof g_state.enter, g_state.enter_len, bytes);
}

bool TerminalSignals::BreakPending() const { return g_state.brk != 0; }
bool TerminalSignals::TakeBreak() { return TakeFlag(g_state.brk); }
void TerminalSignals::RaiseBreak() { g_state.brk = 1; }
bool TerminalSignals::TakeResize() { return TakeFlag(g_state.resize); }
bool TerminalSignals::TakeResume() { return TakeFlag(g_state.resume); }

bool TerminalSignals::Wait(int fd, int timeout_ms) {
  pollfd fds[2] = {{g_state.wake_read, POLLIN, 0}, {fd, POLLIN, 0}};
  const nfds_t count = fd >= 0 ? 2 : 1;
  const int r = poll(fds, count, timeout_ms);
  if (r <= 0) return false;
  if (fds[0].revents & POLLIN) {
    char buf[64];
    while (read(g_state.wake_read, buf, sizeof buf) > 0) {
    }
  }
  if (count < 2) return false;
  // A terminal that went away ends the program as a hang-up does.
  if (!(fds[1].revents & POLLIN) && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) raise(SIGHUP);
  return (fds[1].revents & POLLIN) != 0;
}

}  // namespace kdv
