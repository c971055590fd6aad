// Runs a program on a pseudo-terminal of its own, as script does: what is
// typed at this program's terminal goes to it, what it writes comes to this
// terminal and into a log. On the way it plays a terminal that answers
// questions: the device attributes (always), DECRQM for xterm's Alt modes
// 1036 and 1039 as reset (with --modes), and OSC 4 colour queries of
// entries 0-15 (with --colours), each entry n as rgb:n0n0/n1n1/n2n2 with its
// own digits, so that a test can tell every entry given back. Ends with the
// program's exit code (128 + the signal when a signal ended it).
//   kdv_answer [--modes] [--colours] LOG PROGRAM [ARGS...]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

void WriteAll(int fd, std::string_view s) {
  while (!s.empty()) {
    const ssize_t n = write(fd, s.data(), s.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A colour value that differs for every entry, as a terminal's own would.
std::string EntryColour(int entry) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "rgb:%02x%02x/%02x%02x/%02x%02x", entry, entry, entry + 16, entry + 16, entry + 32,
                entry + 32);
  return buf;
}

// Finds the questions in what the program wrote (whole sequences only; a
// question split between two reads waits in `held`).
std::string Answers(std::string& held, bool modes, bool colours) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t esc = held.find('\x1b', pos);
    if (esc == std::string::npos) {
      held.clear();
      return out;
    }
    const std::string_view rest = std::string_view(held).substr(esc);
    if (rest.starts_with("\x1b[c")) {
      out += "\x1b[?62;22c";
      pos = esc + 3;
      continue;
    }
    if (rest.starts_with("\x1b[?1036$p") || rest.starts_with("\x1b[?1039$p")) {
      if (modes) out += "\x1b[?" + std::string(rest.substr(3, 4)) + ";2$y";
      pos = esc + 9;
      continue;
    }
    if (rest.starts_with("\x1b]4;")) {
      const std::size_t end = rest.find("\x1b\\");
      const std::size_t bel = rest.find('\a');
      const std::size_t stop = std::min(end, bel);
      if (stop == std::string_view::npos) {
        if (rest.size() > 64) {  // no question: skip it
          pos = esc + 1;
          continue;
        }
        held.erase(0, esc);  // the rest comes with the next read
        return out;
      }
      const std::string_view body = rest.substr(4, stop - 4);
      const std::size_t semi = body.find(';');
      if (colours && semi != std::string_view::npos && body.substr(semi + 1) == "?") {
        const int entry = std::atoi(std::string(body.substr(0, semi)).c_str());
        if (entry >= 0 && entry < 16)
          out += "\x1b]4;" + std::to_string(entry) + ";" + EntryColour(entry) + (stop == bel ? "\a" : "\x1b\\");
      }
      pos = esc + stop + (stop == bel ? 1 : 2);
      continue;
    }
    if (rest.size() < 10) {
      held.erase(0, esc);  // perhaps a question cut off: the rest comes next
      return out;
    }
    pos = esc + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool modes = false;
  bool colours = false;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--modes") == 0)
      modes = true;
    else if (std::strcmp(argv[arg], "--colours") == 0)
      colours = true;
  }
  if (argc - arg < 2) {
    std::fprintf(stderr, "usage: kdv_answer [--modes] [--colours] LOG PROGRAM [ARGS...]\n");
    return 2;
  }
  const int log = open(argv[arg], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (log < 0) return 2;
  winsize ws{};
  ioctl(STDIN_FILENO, TIOCGWINSZ, &ws);
  termios shell{};
  const bool tty = tcgetattr(STDIN_FILENO, &shell) == 0;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, tty ? &shell : nullptr, &ws);
  if (child < 0) return 2;
  if (child == 0) {
    execvp(argv[arg + 1], argv + arg + 1);
    _exit(127);
  }
  if (tty) {
    termios raw = shell;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  std::string held;
  bool input_open = true;
  for (;;) {
    pollfd p[2] = {{master, POLLIN, 0}, {STDIN_FILENO, static_cast<short>(input_open ? POLLIN : 0), 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buf[4096];
    if (p[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0)
        WriteAll(master, std::string_view(buf, static_cast<std::size_t>(n)));
      else
        input_open = false;
    }
    if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = read(master, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the program and all its children closed the terminal
      const std::string_view bytes(buf, static_cast<std::size_t>(n));
      WriteAll(STDOUT_FILENO, bytes);
      WriteAll(log, bytes);
      held += bytes;
      WriteAll(master, Answers(held, modes, colours));
    }
  }
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &shell);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
