// Program execution: a host program started with the command tail as its one
// argument, the DOS state handed over in a state file and taken back.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/running_child.h"
#include "platform/msdos/dos.h"

namespace kdv {
namespace {

constexpr std::size_t kMaxProgramPath = 79;
constexpr std::size_t kMaxCommandTail = 126;

// Closes a descriptor when it leaves scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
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

// In the forked child: default signal handling, an empty mask, standard input
// from /dev/null, output into the pipe, then the program. Only calls that are
// safe after fork.
[[noreturn]] void RunChild(const char* program, char* const* argv, char* const* envp, int input, int output,
                           int status) {
  KernelSigaction dfl{SIG_DFL, 0, nullptr, 0};
  for (int sig = 1; sig < 65; ++sig)
    if (sig != SIGKILL && sig != SIGSTOP) ::syscall(SYS_rt_sigaction, sig, &dfl, nullptr, sizeof dfl.mask);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) ::_exit(127);
  ::execve(program, argv, envp);
  const int err = errno;
  [[maybe_unused]] const ssize_t n = ::write(status, &err, sizeof err);
  ::_exit(127);
}

std::string StateFileTemplate() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  return dir + "/kormeldavinte-state-XXXXXX";
}

}  // namespace

int Dos::Execute(const std::string& program_text, const std::string& tail_text, const OutputSink& output,
                 int* exit_code) {
  if (exit_code != nullptr) *exit_code = -1;
  const std::string program = program_text.substr(0, kMaxProgramPath);
  const std::string tail = tail_text.substr(0, kMaxCommandTail);
  if (program.empty()) return kDosFileNotFound;

  std::string state_path = StateFileTemplate();
  Fd state{::mkstemp(state_path.data())};
  if (state.fd < 0) return kDosTooManyFiles;
  state.Close();
  struct Unlink {
    const std::string& path;
    ~Unlink() { ::unlink(path.c_str()); }
  } unlink_state{state_path};
  SaveState(state_path);

  std::vector<std::string> env_text;
  for (const auto& [name, value] : environment_)
    if (name != kDosStateVariable) env_text.push_back(name + "=" + value);
  env_text.push_back(std::string(kDosStateVariable) + "=" + state_path);
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program, arg1 = tail;
  // A host argument ends at a NUL byte, a DOS command tail does not. Byte 1
  // stands in for it: like NUL it is no valid name character, so a command
  // sees the same invalid name instead of a shortened one.
  for (char& c : arg1)
    if (c == '\0') c = '\1';
  char* argv[] = {arg0.data(), arg1.data(), nullptr};

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return kDosTooManyFiles;
  Fd read_end{pipe_fds[0]}, write_end{pipe_fds[1]};

  // Tells the parent why exec failed; closed by a successful exec.
  int status_fds[2];
  if (::pipe2(status_fds, O_CLOEXEC) != 0) return kDosTooManyFiles;
  Fd status_read{status_fds[0]}, status_write{status_fds[1]};
  const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (null_fd < 0) return kDosTooManyFiles;
  Fd null_input{null_fd};

  const pid_t pid = ::fork();
  if (pid < 0) return kDosTooManyFiles;
  if (pid == 0) RunChild(program.c_str(), argv, envp.data(), null_fd, write_end.fd, status_write.fd);
  status_write.Close();
  null_input.Close();
  int child_errno = 0;
  ssize_t got;
  while ((got = ::read(status_read.fd, &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  if (got > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return kDosFileNotFound;
  }
  g_running_child_pid.store(pid);
  write_end.Close();

  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(read_end.fd, buf, sizeof buf);
    if (n > 0) {
      if (output) output(std::string_view(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_running_child_pid.store(0);
  if (exit_code != nullptr) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  // The child may have changed files and directories, and the DOS state.
  drives_.Invalidate();
  LoadState(state_path);
  return kDosOk;
}

}  // namespace kdv
