// Program execution: a host program started with the command tail as its one
// argument, the DOS state handed over in a state file and taken back.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/child_process.h"
#include "platform/dos.h"

namespace kdv {
namespace {

// Execute cuts longer texts to these lengths without reporting an error.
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
    // Marks the descriptor as closed, so that the destructor does not close a number that may have
    // been given out again.
    fd = -1;
  }
};

std::string StateFileTemplate() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  // mkstemp needs the six X at the end and overwrites them in place.
  return dir + "/kormeldavinte-state-XXXXXX";
}

}  // namespace

int Dos::Execute(const std::string& program_text, const std::string& tail_text, const OutputSink& output,
                 int* exit_code) {
  // The return value tells only whether the program could be run; its own result goes to
  // exit_code, which stays -1 if it never started.
  if (exit_code != nullptr) *exit_code = -1;
  const std::string program = program_text.substr(0, kMaxProgramPath);
  const std::string tail = tail_text.substr(0, kMaxCommandTail);
  if (program.empty()) return kDosFileNotFound;

  std::string state_path = StateFileTemplate();
  Fd state{::mkstemp(state_path.data())};
  if (state.fd < 0) return kDosTooManyFiles;
  // The file only has to exist: SaveState opens it by name and does not create it.
  state.Close();
  // Removes the state file on every return from here on, and so only after LoadState has read it.
  struct Unlink {
    const std::string& path;
    ~Unlink() { ::unlink(path.c_str()); }
  } unlink_state{state_path};
  SaveState(state_path);

  std::vector<std::string> env_text;
  for (const auto& [name, value] : environment_)
    if (name != kDosStateVariable) env_text.push_back(name + "=" + value);
  env_text.push_back(std::string(kDosStateVariable) + "=" + state_path);
  // The pointers lead into env_text, so it must be complete by now; further growth could move the
  // strings.
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = program, arg1 = tail;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return kDosTooManyFiles;
  Fd read_end{pipe_fds[0]}, write_end{pipe_fds[1]};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicates survive the exec, while the pipe's original ends close by O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, write_end.fd, 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  // The child runs with the default handling of every signal.
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return kDosFileNotFound;
  g_running_child_pid.store(pid);
  // While this process holds a write end, the read loop below would never see the end of the
  // output.
  write_end.Close();

  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(read_end.fd, buf, sizeof buf);
    if (n > 0) {
      // Output is read even without a sink, as the child would block on a full pipe.
      if (output) output(std::string_view(buf, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Cleared after the child is reaped, when the system may reuse its id.
  g_running_child_pid.store(0);
  // Death by signal 9 gives 137, as in a shell.
  if (exit_code != nullptr) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  // The child may have changed files and directories, and the DOS state.
  drives_.Invalidate();
  // LoadState checks directories through the drive table, so stale listings had to go first.
  LoadState(state_path);
  return kDosOk;
}

}  // namespace kdv
