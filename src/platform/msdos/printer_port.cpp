#include "platform/msdos/printer_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/base/running_child.h"
#include "platform/msdos/orphans.h"

extern char** environ;

namespace kdv {

namespace {

using SteadyClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// After a failed write the command has already let go of its input, or
// stalled: it gets only a short grace before it is stopped.
constexpr milliseconds kFailedCloseWait{1000};
// How long a killed command may take to be reaped.
constexpr milliseconds kReapWait{2000};
// The longest single sleep of a wait, so that a Ctrl-Break is seen soon.
constexpr milliseconds kWaitSlice{100};

int OpenErrorResult(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT: return kPrinterOutOfPaper;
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
    case EBUSY: return kPrinterNotReady;
    default: return kPrinterWriteFault;
  }
}

int WriteErrorResult(int err) { return (err == ENOSPC || err == EDQUOT) ? kPrinterOutOfPaper : kPrinterWriteFault; }

// "5 s", "0,2 s": a duration as a note names it.
std::string Seconds(milliseconds d) {
  const auto ms = d.count();
  std::string s = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string frac = std::to_string(1000 + ms % 1000).substr(1);
    while (frac.back() == '0') frac.pop_back();
    s += "," + frac;
  }
  return s + " s";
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

struct ChildEnd {
  bool ended = false;
  int status = -1;  // exit code, 128 + signal, or -1 when reaped elsewhere
};

// Waits up to `limit` for a child to end and reaps it. A wait that `broken`
// cuts short returns with the child still running.
ChildEnd WaitChild(int pid, milliseconds limit, const std::function<bool()>& broken) {
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
      if (WIFSIGNALED(status)) return {true, 128 + WTERMSIG(status)};
      return {true, 0};
    }
    // Reaped already: the Ctrl-Break handler ends the running child itself.
    if (r < 0 && errno != EINTR) return {true, -1};
    if (SteadyClock::now() >= deadline || (broken && broken())) return {};
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// The child and, as it leads a process group of its own, everything it started.
void SignalGroup(int pid, int sig) {
  if (kill(-pid, sig) != 0) kill(pid, sig);
}

// Waits up to `limit` for every member of a process group to be gone. The
// members that lost their parent have come to this program (it adopts its
// children's orphans) and are reaped here.
bool GroupGoneWithin(int pgid, milliseconds limit) {
  const auto deadline = SteadyClock::now() + limit;
  for (;;) {
    while (waitpid(-pgid, nullptr, WNOHANG) > 0) {
    }
    if (kill(-pgid, 0) != 0) return true;
    if (SteadyClock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
}

// Ends what is left of the group of a command that has ended (a job it put
// in the background): SIGTERM, then SIGKILL after `stop`. Returns the signal
// that was needed, or 0 when nothing was left.
int EndGroupRest(int pgid, milliseconds stop) {
  if (GroupGoneWithin(pgid, milliseconds(0))) return 0;
  kill(-pgid, SIGTERM);
  if (GroupGoneWithin(pgid, stop)) return SIGTERM;
  kill(-pgid, SIGKILL);
  GroupGoneWithin(pgid, kReapWait);
  return SIGKILL;
}

}  // namespace

PrinterPort::PrinterPort(std::string target, ExitNotes& notes, PrinterTimes times)
    : target_(std::move(target)), notes_(notes), times_(times) {
  AdoptOrphans();
}

PrinterPort::~PrinterPort() { EndJob(); }

int PrinterPort::Write(std::string_view bytes) {
  if (fd_ < 0) {
    const int r = Open();
    if (r != 0) {
      Note(reason_);
      return r;
    }
  }
  int r = WriteAll(bytes);
  if (first_write_) {
    first_write_ = false;
    // A command that takes nothing of the first bytes never got going.
    if (r != 0 || !CommandTookFirstBytes(bytes.size())) {
      r = kPrinterNotReady;
      reason_ = "keine Daten angenommen";
    }
  }
  if (r != 0) {
    // A failed channel is given up; the next write opens it afresh.
    const std::string how = Close(std::min(times_.close, kFailedCloseWait));
    if (how.empty()) {
      Note(reason_);
    } else if (Broken()) {
      Note("der Befehl " + how);
    } else {
      Note(reason_ + "; der Befehl " + how);
    }
  }
  return r;
}

void PrinterPort::EndJob() {
  const std::string how = Close(times_.close);
  if (!how.empty()) Note("der Befehl " + how);
}

void PrinterPort::Note(const std::string& reason) {
  if (target_.empty()) {
    notes_.Add(std::string(kPrinterTargetVariable) + " ist leer oder nicht gesetzt: kein Drucker angeschlossen");
  } else {
    notes_.Add(std::string(kPrinterTargetVariable) + "=" + target_ + ": " + reason);
  }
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
  if (fd < 0) {
    reason_ = std::strerror(errno);
    return OpenErrorResult(errno);
  }
  fd_ = fd;
  return 0;
}

int PrinterPort::OpenCommand() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    reason_ = std::strerror(errno);
    return kPrinterWriteFault;
  }
  // The command's complaints are kept in memory, for the note should it fail.
  stderr_fd_ = memfd_create("lpt1-stderr", MFD_CLOEXEC);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stderr_fd_ >= 0 ? stderr_fd_ : 1, 2);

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
    if (stderr_fd_ >= 0) ::close(stderr_fd_);
    stderr_fd_ = -1;
    reason_ = std::strerror(err);
    return kPrinterWriteFault;
  }
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  fd_ = fds[1];
  child_ = pid;
  first_write_ = true;
  // Known to the signal handlers, so that it never outlives the program.
  int none_running = 0;
  g_running_child_pid.compare_exchange_strong(none_running, pid);
  return 0;
}

bool PrinterPort::CommandTookFirstBytes(std::size_t written) {
  // A command that ends before it has read anything never got going (not
  // found, not executable, a redirection that failed): the printer is off.
  // One that is still there when `start` is over counts as started. The end
  // is peeked at without reaping, so that closing still learns the status.
  const auto deadline = SteadyClock::now() + times_.start;
  for (;;) {
    int queued = 0;
    if (ioctl(fd_, FIONREAD, &queued) == 0 && static_cast<std::size_t>(queued) < written) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child_) {
      return false;
    }
    if (SteadyClock::now() >= deadline || Broken()) return true;
    std::this_thread::sleep_for(milliseconds(2));
  }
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
    reason_ = n < 0 ? std::strerror(errno) : "nichts geschrieben";
    return n < 0 ? WriteErrorResult(errno) : kPrinterWriteFault;
  }
  return 0;
}

int PrinterPort::WaitWritable() {
  const auto deadline = SteadyClock::now() + times_.stall;
  for (;;) {
    if (Broken()) {
      reason_ = "Programmabbruch mit Strg+C";
      return kPrinterWriteFault;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) {
      reason_ = "nimmt seit " + Seconds(times_.stall) + " keine Daten an";
      return kPrinterWriteFault;
    }
    pollfd p{fd_, POLLOUT, 0};
    const int r = ::poll(&p, 1, static_cast<int>(std::min(left, kWaitSlice).count()));
    if (r > 0) return 0;  // writable, or an error the next write reports
    if (r < 0 && errno != EINTR) {
      reason_ = std::strerror(errno);
      return kPrinterWriteFault;
    }
  }
}

std::string PrinterPort::Close(milliseconds patience) {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  first_write_ = false;
  if (child_ <= 0) return "";
  std::string how;
  ChildEnd end = WaitChild(child_, Broken() ? milliseconds(0) : patience, break_test_);
  if (!end.ended && Broken()) {
    SignalGroup(child_, SIGKILL);
    end = WaitChild(child_, kReapWait, {});
    how = "wurde beim Programmabbruch mit Strg+C gestoppt";
  } else if (!end.ended) {
    SignalGroup(child_, SIGTERM);
    end = WaitChild(child_, times_.stop, break_test_);
    const char* signal_name = "SIGTERM";
    if (!end.ended) {
      SignalGroup(child_, SIGKILL);
      end = WaitChild(child_, kReapWait, {});
      signal_name = "SIGKILL";
    }
    how = "endete nicht binnen " + Seconds(patience) + " nach dem Ende seiner Eingabe und wurde mit " + signal_name +
          " gestoppt";
    if (end.status >= 0) how += ", Exit-Status " + std::to_string(end.status);
  } else if (end.status > 0) {
    how = "endete mit Exit-Status " + std::to_string(end.status);
  } else if (end.status < 0) {
    // Reaped elsewhere: only the Ctrl-Break handler ends the running child.
    how = "wurde beim Programmabbruch mit Strg+C gestoppt";
  }
  // Nothing of the command outlives its job.
  const int rest = EndGroupRest(child_, Broken() ? milliseconds(0) : times_.stop);
  if (rest != 0 && how.empty()) {
    how = std::string("ließ Prozesse im Hintergrund zurück, die mit ") + (rest == SIGTERM ? "SIGTERM" : "SIGKILL") +
          " beendet wurden";
  }
  if (!how.empty()) {
    const std::string message = CommandMessage();
    if (!message.empty()) how += " (" + message + ")";
  }
  last_status_ = end.status;
  int mine = child_;
  g_running_child_pid.compare_exchange_strong(mine, 0);
  child_ = 0;
  if (stderr_fd_ >= 0) ::close(stderr_fd_);
  stderr_fd_ = -1;
  return how;
}

std::string PrinterPort::CommandMessage() const {
  // The last line the command wrote to its standard error, made printable.
  if (stderr_fd_ < 0) return "";
  const off_t size = lseek(stderr_fd_, 0, SEEK_END);
  if (size <= 0) return "";
  char buf[1024];
  const off_t from = std::max<off_t>(0, size - static_cast<off_t>(sizeof buf));
  const ssize_t n = pread(stderr_fd_, buf, static_cast<std::size_t>(size - from), from);
  if (n <= 0) return "";
  std::string text(buf, static_cast<std::size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const std::size_t nl = text.find_last_of('\n');
  if (nl != std::string::npos) text.erase(0, nl + 1);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  constexpr std::size_t kLongest = 200;
  if (text.size() > kLongest) {
    text.resize(kLongest);
    // Not in the middle of a UTF-8 character.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
  }
  return text;
}

}  // namespace kdv
