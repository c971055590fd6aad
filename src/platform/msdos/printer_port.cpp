#include "platform/msdos/printer_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace kdv {

namespace {

using SteadyClock = std::chrono::steady_clock;

int OpenErrorResult(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return kPrinterOutOfPaper;
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENXIO:  // also a FIFO without a reader
    case ENODEV:
    case ELOOP:
    case ENAMETOOLONG:
    case EBUSY:
      return kPrinterNotReady;
    default:
      return kPrinterWriteFault;
  }
}

int WriteErrorResult(int err) {
  return (err == ENOSPC || err == EDQUOT) ? kPrinterOutOfPaper : kPrinterWriteFault;
}

// A command that stops reading must not kill the program with SIGPIPE: the
// signal is blocked around each write and a pending one is taken away, so
// the write simply fails with EPIPE. The disposition stays untouched, since
// ignored signals would be inherited by every child the program starts.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_);
  }
  ~SigpipeGuard() {
    if (!was_pending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipe_set_, nullptr, &zero) < 0 && errno == EINTR) {
        }
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;

 private:
  sigset_t pipe_set_;
  sigset_t old_;
  bool was_pending_ = false;
};

// Waits up to `limit` for a child; returns its status or -1 while it runs.
int WaitChild(int pid, std::chrono::milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return 0;
    }
    if (r < 0 && errno != EINTR) return 0;  // already reaped elsewhere
    if (SteadyClock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

PrinterPort::PrinterPort(std::string target, std::chrono::milliseconds stall_timeout)
    : target_(std::move(target)), stall_timeout_(stall_timeout) {}

PrinterPort::~PrinterPort() { Close(); }

std::string PrinterPort::TargetFromEnvironment() {
  const char* value = std::getenv(kPrinterTargetVariable);
  return value != nullptr ? std::string(value) : std::string();
}

int PrinterPort::Write(std::string_view bytes) {
  if (fd_ < 0) {
    const int r = Open();
    if (r != 0) return r;
  }
  const int r = WriteAll(bytes);
  if (r != 0) {
    // A failed channel is given up; the next write opens it afresh. A
    // command that failed gets only a short grace before it is stopped.
    const auto saved = stall_timeout_;
    stall_timeout_ = std::min(stall_timeout_, std::chrono::milliseconds(1000));
    Close();
    stall_timeout_ = saved;
  }
  return r;
}

int PrinterPort::Open() {
  if (target_.empty()) return kPrinterNotReady;
  return IsCommand() ? OpenCommand() : OpenFile();
}

int PrinterPort::OpenFile() {
  // Devices are never created: a missing device is a printer not attached.
  // Non-blocking, so that a FIFO without a reader or a busy device cannot
  // hang the program; writes wait with a bound instead.
  int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (target_.rfind("/dev/", 0) != 0) flags |= O_CREAT;
  int fd;
  do {
    fd = ::open(target_.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenErrorResult(errno);
  fd_ = fd;
  return 0;
}

int PrinterPort::OpenCommand() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return kPrinterWriteFault;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN, SIGTTOU}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // A process group of its own: keys typed at the terminal never reach it,
  // and a command that will not end is stopped with everything it started.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  const std::string command = target_.substr(1);
  char arg0[] = "sh";
  char arg1[] = "-c";
  char* argv[] = {arg0, arg1, const_cast<char*>(command.c_str()), nullptr};
  pid_t pid = 0;
  const int err = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(fds[0]);
  if (err != 0) {
    ::close(fds[1]);
    return kPrinterWriteFault;
  }
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  fd_ = fds[1];
  child_ = pid;
  return 0;
}

int PrinterPort::WriteAll(std::string_view bytes) {
  SigpipeGuard guard;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      const int r = WaitWritable();
      if (r != 0) return r;
      continue;
    }
    return n < 0 ? WriteErrorResult(errno) : kPrinterWriteFault;
  }
  return 0;
}

int PrinterPort::WaitWritable() {
  const auto deadline = SteadyClock::now() + stall_timeout_;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return kPrinterWriteFault;
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r > 0) return 0;  // writable, or an error the next write reports
    if (r < 0 && errno != EINTR) return kPrinterWriteFault;
  }
}

void PrinterPort::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (child_ > 0) {
    int status = WaitChild(child_, stall_timeout_);
    if (status < 0) {
      kill(-child_, SIGTERM);
      status = WaitChild(child_, std::chrono::milliseconds(500));
      if (status < 0) {
        kill(-child_, SIGKILL);
        status = WaitChild(child_, std::chrono::seconds(5));
      }
    }
    last_status_ = status;
    child_ = 0;
  }
}

}  // namespace kdv
