#include "platform/msdos/dos_exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/running_child.h"
#include "platform/msdos/dos_drives.h"
#include "platform/msdos/dos_state.h"
#include "platform/msdos/install_log.h"

namespace kdv {
namespace {

constexpr std::size_t kMaxCommandTail = 126;
// How long a group that was asked to stop may take before it is told more
// firmly: SIGINT (Ctrl-Break), then SIGTERM, then SIGKILL.
constexpr auto kStopGrace = std::chrono::seconds(2);
// How often the keyboard is looked at for a Ctrl-Break while a program runs.
constexpr int kBreakPollMs = 50;

// Closes a descriptor when it leaves scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  void Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Signal dispositions are set through the kernel directly: the C library
// refuses to touch the signals it reserves for itself, and those would stay
// ignored in the child otherwise.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

// What the forked child needs, all prepared before the fork.
struct ChildSetup {
  const char* program;
  char* const* argv;
  char* const* envp;
  int input, output, state, status;
  pid_t parent;
  int log;  // the installation log, inherited too (-1: none)
};

// In the forked child: a process group of its own, stopped by the kernel
// when this program dies (even by SIGKILL, which no handler sees; SIGTERM, so
// that the interpreter still removes the file it was writing), default signal
// handling, an empty mask, standard input from /dev/null, output into the
// pipe, the state file inherited, then the program. Only calls that are safe
// after fork.
[[noreturn]] void RunChild(const ChildSetup& c) {
  ::setpgid(0, 0);
  // A parent that died before the request took hold is seen here: the child
  // has been handed to another process by then.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != c.parent) ::_exit(127);
  KernelSigaction dfl{SIG_DFL, 0, nullptr, 0};
  for (int sig = 1; sig < 65; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof dfl.mask);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(c.input, 0) < 0 || ::dup2(c.output, 1) < 0 || ::dup2(c.output, 2) < 0 ||
      ::fcntl(c.state, F_SETFD, 0) < 0 || (c.log >= 0 && ::fcntl(c.log, F_SETFD, 0) < 0))
    ::_exit(127);
  ::execve(c.program, c.argv, c.envp);
  const int err = errno;
  [[maybe_unused]] const ssize_t n = ::write(c.status, &err, sizeof err);
  ::_exit(127);
}

// A descriptor moved up to kHandOverFdBase or above, close-on-exec.
int MoveUp(int fd) {
  if (fd < 0 || fd >= kHandOverFdBase) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kHandOverFdBase);
  ::close(fd);
  return moved;
}

// A file without a name for the state: a memory file, or where the host has
// none an unnamed file in TMPDIR or /tmp. Nothing is left behind either way,
// whatever the user's TMPDIR says and however the program ends.
int CreateStateFile() {
  int fd = ::memfd_create("kormeldavinte-state", MFD_CLOEXEC);
  if (fd < 0) {
    const char* tmp = std::getenv("TMPDIR");
    for (const char* dir : {tmp, "/tmp"})
      if (fd < 0 && dir != nullptr && *dir != '\0') fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  }
  return MoveUp(fd);
}

std::string Reason(int err) {
  switch (err) {
    case ENOENT: return "nicht vorhanden";
    case EACCES: return "keine Berechtigung zum Ausführen";
    case ENOEXEC: return "kein ausführbares Programm";
    case ENOTDIR: return "ein Teil des Pfads ist kein Verzeichnis";
    default: return std::strerror(err);
  }
}

// The child's environment: the program's, with the state descriptor.
std::vector<std::string> ChildEnvironment(const Environment& environment, int state_fd) {
  std::vector<std::string> env;
  for (const auto& [name, value] : environment)
    if (name != kDosStateVariable) env.push_back(name + "=" + value);
  env.push_back(std::string(kDosStateVariable) + "=" + std::to_string(state_fd));
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// Reads the child's output until every writer has closed the pipe. A break
// (from `take_break`) is handed to the child's whole group as SIGINT; a group
// still there kStopGrace later gets SIGTERM, then SIGKILL, and after that
// the pipe is given up on.
void CollectOutput(int fd, pid_t group, const DosExec::OutputSink& output, const DosExec::BreakCheck& take_break) {
  using Clock = std::chrono::steady_clock;
  int stop_signal = 0;
  Clock::time_point last_look{}, stop_since{};
  char buf[4096];
  for (;;) {
    const auto now = Clock::now();
    if (take_break && stop_signal == 0 && now - last_look >= std::chrono::milliseconds(kBreakPollMs)) {
      last_look = now;
      if (take_break()) {
        stop_signal = SIGINT;
        stop_since = now;
        ::kill(-group, SIGINT);
      }
    }
    if (stop_signal != 0 && now - stop_since >= kStopGrace) {
      if (stop_signal == SIGKILL) return;
      stop_signal = stop_signal == SIGINT ? SIGTERM : SIGKILL;
      stop_since = now;
      ::kill(-group, stop_signal);
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, take_break || stop_signal != 0 ? kBreakPollMs : -1);
    if (ready <= 0) continue;  // a signal, or time to look at the keyboard
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      if (output) output(std::string_view(buf, static_cast<std::size_t>(n)));
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

// Waits for the child; the exit code, or 128 + the signal that ended it.
// Whatever else of its group is left is asked to end: nothing outlives it.
int WaitForChild(pid_t pid) {
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  ::kill(-pid, SIGTERM);
  while (::waitpid(-pid, nullptr, WNOHANG) > 0) {  // members that came to this program already gone
  }
  if (r != pid) return 128 + SIGTERM;  // a signal handler of this program ended and reaped it
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int DosExec::Execute(const std::string& program, const std::string& tail_text, const OutputSink& output, int* exit_code,
                     const BreakCheck& take_break) {
  if (exit_code != nullptr) *exit_code = -1;
  execute_problem_.clear();
  // The host path of the program is no DOS path and is never cut; the DOS
  // command tail keeps its limit.
  const std::string tail = tail_text.substr(0, kMaxCommandTail);
  if (program.empty()) {
    // COMSPEC set to nothing, or unset where no interpreter lies beside the
    // program (otherwise the start would have named that one).
    execute_problem_ =
        environment_.count("COMSPEC") != 0
            ? std::string("COMSPEC ist gesetzt, aber leer: kein Befehlsinterpreter.")
            : std::string("COMSPEC ist nicht gesetzt, und beim Programm liegt kein ") + kInterpreterName + ".";
    return kDosFileNotFound;
  }
  Fd state{CreateStateFile()};
  if (state.fd < 0 || !state_.Save(state.fd, drives_))
    return StartFailed("Der DOS-Zustand kann nicht übergeben werden: ");
  const int pid = StartChild(program, tail, state.fd, output, take_break);
  if (pid < 0) return -pid;
  const int code = WaitForChild(pid);
  g_running_child_pid.store(0);
  if (exit_code != nullptr) *exit_code = code;
  // The child may have changed files and directories, and the DOS state.
  drives_.AllChanged();
  // The copy checks stay this program's own, whatever the child wrote back.
  const CopyChecks checks = state_.checks;
  state_.Load(state.fd, drives_);
  state_.checks = checks;
  return kDosOk;
}

int DosExec::StartFailed(const std::string& what) {
  execute_problem_ = what + std::strerror(errno);
  return kDosTooManyFiles;
}

// Forks and starts the program, then collects its output until it closes
// it. Returns the child's pid, or minus the DOS error when it did not start.
int DosExec::StartChild(const std::string& program, const std::string& tail, int state_fd, const OutputSink& output,
                        const BreakCheck& take_break) {
  std::vector<std::string> env_text = ChildEnvironment(environment_, state_fd);
  std::vector<char*> envp = Pointers(env_text);
  std::string arg0 = program, arg1 = tail;
  // A host argument ends at a NUL byte, a DOS command tail does not. Byte 1
  // stands in for it: like NUL it is no valid name character, so a command
  // sees the same invalid name instead of a shortened one.
  for (char& c : arg1)
    if (c == '\0') c = '\1';
  char* argv[] = {arg0.data(), arg1.data(), nullptr};

  const std::string no_start = "Der Befehlsinterpreter " + program + " kann nicht gestartet werden: ";
  int pipe_fds[2], status_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return -StartFailed(no_start);
  Fd read_end{pipe_fds[0]}, write_end{pipe_fds[1]};
  // Tells the parent why exec failed; closed by a successful exec.
  if (::pipe2(status_fds, O_CLOEXEC) != 0) return -StartFailed(no_start);
  Fd status_read{status_fds[0]}, status_write{status_fds[1]};
  Fd null_input{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
  if (null_input.fd < 0) return -StartFailed(no_start);

  const ChildSetup setup{program.c_str(), argv,       envp.data(),         null_input.fd, write_end.fd, state_fd,
                         status_write.fd, ::getpid(), state_.checks.log_fd};
  const pid_t pid = ::fork();
  if (pid < 0) return -StartFailed(no_start);
  if (pid == 0) RunChild(setup);
  ::setpgid(pid, pid);  // also here: the group exists before anyone signals it
  status_write.Close();
  null_input.Close();
  int child_errno = 0;
  ssize_t got;
  while ((got = ::read(status_read.fd, &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  if (got > 0) {
    WaitForChild(pid);
    execute_problem_ = no_start + Reason(child_errno);
    return -kDosFileNotFound;
  }
  g_running_child_pid.store(pid);
  write_end.Close();
  CollectOutput(read_end.fd, pid, output, take_break);
  return pid;
}

}  // namespace kdv
