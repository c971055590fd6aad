// Measures full-screen terminal programs side by side.
//
// Each program runs under a pseudo-terminal of 80 x 25 with
// TERM=xterm-256color. Keys are sent one at a time; after each key the
// harness waits until the program has been quiet for a while and counts the
// bytes it wrote. Programs given with --exec run without a terminal and are
// timed from start to exit instead.
//
// Bounds are judged only on what a program controls: its CPU time, the bytes
// it writes, its memory. Wall times (to the first screen, until a burst has
// settled, from start to exit) move with whatever else the machine does;
// they are reported beside the judged figure, never judged.
//
//   kdv_pty_bench [options] PROGRAM ';' PROGRAM
//
// Options (before the first program):
//   --title TEXT       label of the comparison, first column of the table
//   --runs N           measured runs per program, alternating (default 5)
//   --warmup N         unmeasured runs of each program first (default 0)
//   --quiet-ms N       quiet time that ends a measured step (default 150)
//   --setup-quiet-ms N quiet time that ends an unmeasured key (default 60)
//   --bound X          the ratio ours/theirs that must hold (default 1.0)
//   --startup          also compare the CPU time to the first complete
//                      screen (and its wall time), its bytes and the peak
//                      resident memory
//   --results FILE     append the rows of this comparison as markdown
//   --raw-dir DIR      keep the raw output of each measured step of the
//                      first run, escaped, one file per program and step
//
// A program:
//   --name NAME  [--cwd DIR] [--env NAME=VALUE]... [--keys KEYS]
//   [--quit KEYS] [--prep SHELL] [--verify SHELL] [--exec] [--first-screen-as LABEL]
//   [--unavailable REASON]  -- ARGV...
// --prep runs before and --verify after every run (a failing --verify fails
// the program); --unavailable measures only the other program and gives
// REASON in place of this one's figures; --first-screen-as LABEL counts the
// bytes of the first screen as the step LABEL (to compare a later redraw of
// a program with its own first screen).
//
// KEYS is a blank-separated list: key names (Up Down Left Right Home End
// PgUp PgDn Ins Del Esc Enter Tab Space Backspace F1-F12), NAME*N for N
// presses, and any other word as one key per character. A word written
// [LABEL]KEY marks that key as a measured step named LABEL; steps of the two
// programs are paired by label. [LABEL]KEY*N is a burst: the N presses are
// written at once and measured as one step, with the program's CPU time and
// the time until its last output besides the bytes. Cursor and Home/End keys are sent the way
// xterm sends them: in application mode (SS3) after the program switched it
// on with ESC [ ? 1 h, otherwise as CSI.
//
// The first program is "ours", the second the peer. The ratio of each row
// is median(ours) / median(peer).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr int kStepTimeoutMs = 10000;  // a step that never goes quiet fails

struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Key {
  std::string label;  // empty: not measured
  std::string name;   // as written, for messages
  std::string csi;    // bytes in normal cursor mode
  std::string ss3;    // bytes in application cursor mode
  int burst = 1;      // presses sent at once as one measured step
};

struct Program {
  std::string name;
  std::string cwd;
  std::vector<std::string> env;
  std::vector<Key> keys;
  std::vector<Key> quit;
  std::string prep;
  std::string verify;
  bool exec = false;
  std::string unavailable;  // not run: the reason
  std::string first_screen_as;
  std::vector<std::string> argv;
};

struct Options {
  std::string title = "comparison";
  int runs = 5;
  int warmup = 0;
  int quiet_ms = 150;
  int setup_quiet_ms = 60;
  double bound = 1.0;
  bool startup = false;
  std::string results;
  std::string raw_dir;
};

// One run of one program.
struct RunResult {
  double startup_ms = 0;
  double startup_cpu_ms = 0;
  double startup_bytes = 0;
  double peak_rss_kb = 0;  // high-water mark of the program's own image
  double maxrss_kb = 0;    // ru_maxrss as the kernel reports it to wait4
  double wall_ms = 0;
  double cpu_ms = 0;
  std::map<std::string, double> step_bytes;
  std::map<std::string, double> step_cpu_ms;     // bursts only
  std::map<std::string, double> step_settle_ms;  // bursts only
  std::map<std::string, std::string> step_raw;
};

std::optional<Key> NamedKey(const std::string& name) {
  struct Entry {
    const char* name;
    const char* csi;
    const char* ss3;
  };
  static const Entry table[] = {
      {"Up", "\x1b[A", "\x1bOA"},   {"Down", "\x1b[B", "\x1bOB"}, {"Right", "\x1b[C", "\x1bOC"},
      {"Left", "\x1b[D", "\x1bOD"}, {"Home", "\x1b[H", "\x1bOH"}, {"End", "\x1b[F", "\x1bOF"},
      {"PgUp", "\x1b[5~", nullptr}, {"PgDn", "\x1b[6~", nullptr}, {"Ins", "\x1b[2~", nullptr},
      {"Del", "\x1b[3~", nullptr},  {"Esc", "\x1b", nullptr},     {"Enter", "\r", nullptr},
      {"Tab", "\t", nullptr},       {"Space", " ", nullptr},      {"Backspace", "\x7f", nullptr},
      {"F1", "\x1bOP", nullptr},    {"F2", "\x1bOQ", nullptr},    {"F3", "\x1bOR", nullptr},
      {"F4", "\x1bOS", nullptr},    {"F5", "\x1b[15~", nullptr},  {"F6", "\x1b[17~", nullptr},
      {"F7", "\x1b[18~", nullptr},  {"F8", "\x1b[19~", nullptr},  {"F9", "\x1b[20~", nullptr},
      {"F10", "\x1b[21~", nullptr}, {"F11", "\x1b[23~", nullptr}, {"F12", "\x1b[24~", nullptr},
  };
  for (const Entry& e : table) {
    if (name == e.name) return Key{"", name, e.csi, e.ss3 ? e.ss3 : e.csi};
  }
  return std::nullopt;
}

std::vector<Key> ParseKeys(const std::string& text) {
  std::vector<Key> keys;
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    std::string label;
    if (word.front() == '[') {
      const auto close = word.find(']');
      if (close == std::string::npos || close + 1 == word.size()) throw Failure("bad measured key: " + word);
      label = word.substr(1, close - 1);
      word = word.substr(close + 1);
    }
    int count = 1;
    const auto star = word.rfind('*');
    if (star != std::string::npos && star > 0 && star + 1 < word.size()) {
      count = std::stoi(word.substr(star + 1));
      word = word.substr(0, star);
    }
    std::vector<Key> one;
    if (auto k = NamedKey(word)) {
      one.push_back(*k);
    } else {
      for (char c : word) one.push_back(Key{"", std::string(1, c), std::string(1, c), std::string(1, c)});
    }
    if (!label.empty()) {
      if (one.size() != 1) throw Failure("a measured step is one key: " + word);
      one[0].label = label;
      one[0].burst = count;
      count = 1;
    }
    for (int i = 0; i < count; ++i) keys.insert(keys.end(), one.begin(), one.end());
  }
  return keys;
}

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

std::string Escaped(const std::string& bytes) {
  std::string out;
  char buf[8];
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// CPU time a running (single-threaded) process has used so far.
double CpuMs(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  if (sched >> ns) return ns / 1e6;
  return 0;
}

// Reads the high-water mark of the resident set of a running process.
double ReadVmHwm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6);
  }
  return 0;
}

void RunShell(const std::string& command, const char* what) {
  if (command.empty()) return;
  const int rc = std::system(command.c_str());
  if (rc != 0) throw Failure(std::string(what) + " failed (" + std::to_string(rc) + "): " + command);
}

[[noreturn]] void ExecChild(const Program& p) {
  if (!p.cwd.empty() && chdir(p.cwd.c_str()) != 0) {
    std::perror("chdir");
    _exit(126);
  }
  setenv("TERM", "xterm-256color", 1);
  setenv("COLUMNS", "80", 1);
  setenv("LINES", "25", 1);
  for (const std::string& e : p.env) putenv(const_cast<char*>(e.c_str()));
  std::vector<char*> argv;
  for (const std::string& a : p.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  std::perror(argv[0]);
  _exit(127);
}

// A program running under a pseudo-terminal.
class PtySession {
 public:
  explicit PtySession(const Program& p) {
    winsize ws{};
    ws.ws_col = kCols;
    ws.ws_row = kRows;
    start_ = Clock::now();
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) throw Failure(std::string("forkpty: ") + std::strerror(errno));
    if (pid_ == 0) ExecChild(p);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  pid_t pid() const { return pid_; }
  Clock::time_point start() const { return start_; }
  Clock::time_point last_output() const { return last_output_; }
  bool exited() const { return exited_; }

  // Reads until the program has written nothing for quiet_ms; returns what
  // it wrote. Fails when the output never stops or the program ends. With
  // wait_first the quiet time counts from the first output (a program that
  // starts slowly on a loaded machine is not taken for one that is silent).
  std::string ReadUntilQuiet(int quiet_ms, const char* what, bool wait_first = false) {
    std::string got;
    const auto begin = Clock::now();
    auto last = Clock::now();
    for (;;) {
      int left = quiet_ms - static_cast<int>(MsSince(last));
      if (wait_first && got.empty()) left = std::max(left, 10);
      if (left <= 0) return got;
      if (MsSince(begin) > kStepTimeoutMs) throw Failure(std::string(what) + ": output did not settle");
      pollfd pfd{master_, POLLIN, 0};
      const int n = poll(&pfd, 1, left);
      if (n < 0 && errno != EINTR) throw Failure(std::string("poll: ") + std::strerror(errno));
      if (n <= 0) continue;
      if (!ReadSome(got)) throw Failure(std::string(what) + ": the program ended" + ExitText());
      last = Clock::now();
    }
  }

  // How the program ended, once its terminal has closed.
  std::string ExitText() {
    int status = 0;
    for (int i = 0; i < 100 && !exited_; ++i) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        break;
      }
      usleep(10000);
    }
    if (!exited_) return "";
    if (WIFSIGNALED(status)) return " (signal " + std::to_string(WTERMSIG(status)) + ")";
    return " (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
  }

  // Sends the key's bytes `times` over; output that comes meanwhile is
  // appended to got.
  void Send(const Key& key, int times = 1, std::string* got = nullptr) {
    const std::string& one = app_cursor_ ? key.ss3 : key.csi;
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += one;
    std::size_t sent = 0;
    const auto begin = Clock::now();
    while (sent < bytes.size()) {
      const ssize_t n = write(master_, bytes.data() + sent, bytes.size() - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR) throw Failure("write to the terminal failed");
      if (MsSince(begin) > kStepTimeoutMs) throw Failure("the program does not read its keys");
      pollfd pfd{master_, POLLIN | POLLOUT, 0};
      if (poll(&pfd, 1, 50) > 0 && (pfd.revents & POLLIN)) {
        std::string sink;
        if (!ReadSome(got != nullptr ? *got : sink)) throw Failure("the program ended during a burst");
      }
    }
  }

  // Waits up to timeout_ms for the program to end, draining its output.
  bool WaitExit(int timeout_ms, rusage* usage) {
    const auto begin = Clock::now();
    std::string sink;
    while (MsSince(begin) < timeout_ms) {
      int status = 0;
      const pid_t r = wait4(pid_, &status, WNOHANG, usage);
      if (r == pid_) {
        exited_ = true;
        return true;
      }
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 10) > 0) {
        sink.clear();
        ReadSome(sink);
      }
    }
    return false;
  }

  void Stop(const std::vector<Key>& quit, int quiet_ms, rusage* usage) {
    for (const Key& k : quit) {
      if (WaitExit(0, usage)) return;
      Send(k);
      WaitExit(quiet_ms, usage);
    }
    if (exited_ || WaitExit(1000, usage)) return;
    kill(pid_, SIGTERM);
    if (WaitExit(1000, usage)) return;
    kill(pid_, SIGKILL);
    WaitExit(5000, usage);
  }

 private:
  // Appends available output; false at end of file (the program ended).
  bool ReadSome(std::string& out) {
    char buf[65536];
    for (;;) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        out.append(buf, n);
        last_output_ = Clock::now();
        Watch(std::string(buf, n));
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
      return false;  // EIO once the child has closed the terminal
    }
  }

  // Follows the cursor-key mode and answers the queries a program may wait
  // for, in the order they were asked, as xterm does: cursor position,
  // device attributes, and the colours of the first 16 palette entries
  // (OSC 4 with "?"), with xterm's default colours.
  void Watch(const std::string& chunk) {
    const size_t old = tail_.size();
    const std::string text = tail_ + chunk;
    // Only matches that end inside the new chunk count; the kept tail was
    // looked at before.
    auto ends_new = [&](size_t p, size_t len) { return p + len > old; };
    auto last_new = [&](const char* s) {
      long found = -1;
      for (size_t p = text.find(s); p != std::string::npos; p = text.find(s, p + 1))
        if (ends_new(p, std::strlen(s))) found = static_cast<long>(p);
      return found;
    };
    const long on = last_new("\x1b[?1h");
    const long off = last_new("\x1b[?1l");
    if (on > off) app_cursor_ = true;
    if (off > on) app_cursor_ = false;
    std::map<size_t, std::string> answers;  // by where the query stands
    for (const char* q : {"\x1b[6n", "\x1b[c", "\x1b[0c"}) {
      for (size_t p = text.find(q); p != std::string::npos; p = text.find(q, p + 1))
        if (ends_new(p, std::strlen(q))) answers[p] = q[2] == '6' ? "\x1b[1;1R" : "\x1b[?62;22c";
    }
    for (int entry = 0; entry < 16; ++entry) {
      const std::string q = "\x1b]4;" + std::to_string(entry) + ";?\x1b\\";
      for (size_t p = text.find(q); p != std::string::npos; p = text.find(q, p + 1))
        if (ends_new(p, q.size()))
          answers[p] = "\x1b]4;" + std::to_string(entry) + ";" + kXtermColours[entry] + "\x1b\\";
    }
    for (const auto& [at, answer] : answers)
      if (write(master_, answer.data(), answer.size()) < 0) throw Failure("write to the terminal failed");
    // Keep what could be the start of a query split across two reads.
    tail_ = text.size() > 10 ? text.substr(text.size() - 10) : text;
  }

  static constexpr const char* kXtermColours[16] = {
      "rgb:0000/0000/0000", "rgb:cdcd/0000/0000", "rgb:0000/cdcd/0000", "rgb:cdcd/cdcd/0000",
      "rgb:0000/0000/eeee", "rgb:cdcd/0000/cdcd", "rgb:0000/cdcd/cdcd", "rgb:e5e5/e5e5/e5e5",
      "rgb:7f7f/7f7f/7f7f", "rgb:ffff/0000/0000", "rgb:0000/ffff/0000", "rgb:ffff/ffff/0000",
      "rgb:5c5c/5c5c/ffff", "rgb:ffff/0000/ffff", "rgb:0000/ffff/ffff", "rgb:ffff/ffff/ffff"};

  int master_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  bool app_cursor_ = false;
  std::string tail_;
  Clock::time_point start_;
  Clock::time_point last_output_;
};

RunResult RunPty(const Program& p, const Options& o, bool keep_raw) {
  RunShell(p.prep, "preparation");
  RunResult r;
  PtySession s(p);
  const std::string first = s.ReadUntilQuiet(o.quiet_ms, "start-up", true);
  if (first.empty()) throw Failure("start-up: no output");
  r.startup_ms = std::chrono::duration<double, std::milli>(s.last_output() - s.start()).count();
  r.startup_cpu_ms = CpuMs(s.pid());
  r.startup_bytes = static_cast<double>(first.size());
  if (!p.first_screen_as.empty()) r.step_bytes[p.first_screen_as] = r.startup_bytes;
  if (keep_raw) r.step_raw[p.first_screen_as.empty() ? "first screen" : p.first_screen_as] = first;
  for (const Key& k : p.keys) {
    const bool measured = !k.label.empty();
    const double cpu_before = CpuMs(s.pid());
    const auto sent = Clock::now();
    std::string out;
    s.Send(k, k.burst, &out);
    out += s.ReadUntilQuiet(measured ? o.quiet_ms : o.setup_quiet_ms, k.name.c_str());
    if (measured) {
      r.step_bytes[k.label] += static_cast<double>(out.size());
      if (k.burst > 1) {
        r.step_cpu_ms[k.label] += CpuMs(s.pid()) - cpu_before;
        const double settle = std::chrono::duration<double, std::milli>(s.last_output() - sent).count();
        r.step_settle_ms[k.label] += std::max(0.0, settle);
      }
      if (keep_raw) r.step_raw[k.label] += out;
    }
  }
  r.peak_rss_kb = ReadVmHwm(s.pid());
  rusage usage{};
  s.Stop(p.quit, o.setup_quiet_ms, &usage);
  r.maxrss_kb = static_cast<double>(usage.ru_maxrss);
  RunShell(p.verify, "verification");
  return r;
}

RunResult RunExec(const Program& p) {
  RunShell(p.prep, "preparation");
  RunResult r;
  const auto t0 = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw Failure("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    ExecChild(p);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw Failure("wait4 failed");
  r.wall_ms = MsSince(t0);
  r.cpu_ms = usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
             usage.ru_stime.tv_usec / 1e3;
  r.maxrss_kb = static_cast<double>(usage.ru_maxrss);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Failure("exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)));
  RunShell(p.verify, "verification");
  return r;
}

RunResult RunOnce(const Program& p, const Options& o, bool keep_raw) {
  return p.exec ? RunExec(p) : RunPty(p, o, keep_raw);
}

struct Stats {
  double median = 0, min = 0, max = 0;
};

Stats Summarise(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  Stats s;
  s.min = v.front();
  s.max = v.back();
  const size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return s;
}

std::string Format(double v, const std::string& unit) {
  char buf[64];
  if (unit == "ms")
    std::snprintf(buf, sizeof buf, "%.1f", v);
  else if (unit == "KB")
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

std::string Figure(const Stats& s, const std::string& unit) {
  return Format(s.median, unit) + " " + unit + " (" + Format(s.min, unit) + "–" + Format(s.max, unit) + ")";
}

// One row of the table: a figure of both programs, judged against the bound
// (bounded) or only reported.
struct Row {
  std::string what;
  std::string unit;
  bool bounded;
  std::vector<double> ours, theirs;
};

Program ParseProgram(std::vector<std::string>::const_iterator& it, std::vector<std::string>::const_iterator end) {
  Program p;
  auto value = [&](const std::string& opt) {
    if (++it == end) throw Failure(opt + " needs a value");
    return *it;
  };
  for (; it != end; ++it) {
    const std::string& a = *it;
    if (a == "--name")
      p.name = value(a);
    else if (a == "--cwd")
      p.cwd = value(a);
    else if (a == "--env")
      p.env.push_back(value(a));
    else if (a == "--keys")
      p.keys = ParseKeys(value(a));
    else if (a == "--quit")
      p.quit = ParseKeys(value(a));
    else if (a == "--prep")
      p.prep = value(a);
    else if (a == "--verify")
      p.verify = value(a);
    else if (a == "--exec")
      p.exec = true;
    else if (a == "--unavailable")
      p.unavailable = value(a);
    else if (a == "--first-screen-as")
      p.first_screen_as = value(a);
    else if (a == "--") {
      for (++it; it != end && *it != ";"; ++it) p.argv.push_back(*it);
      break;
    } else
      throw Failure("unknown program option: " + a);
  }
  if (p.argv.empty()) throw Failure("program " + p.name + " has no command");
  // A relative program path means relative to here, not to --cwd.
  if (p.argv[0].find('/') != std::string::npos && p.argv[0][0] != '/') {
    char here[4096];
    if (getcwd(here, sizeof here) != nullptr) p.argv[0] = std::string(here) + "/" + p.argv[0];
  }
  if (p.name.empty()) p.name = p.argv[0];
  return p;
}

std::string Slug(const std::string& s) {
  std::string out;
  for (char c : s) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return out;
}

int Main(const std::vector<std::string>& args) {
  Options o;
  auto it = args.begin();
  auto value = [&](const std::string& opt) {
    if (++it == args.end()) throw Failure(opt + " needs a value");
    return *it;
  };
  for (; it != args.end() && *it != "--name"; ++it) {
    const std::string& a = *it;
    if (a == "--title")
      o.title = value(a);
    else if (a == "--runs")
      o.runs = std::stoi(value(a));
    else if (a == "--warmup")
      o.warmup = std::stoi(value(a));
    else if (a == "--quiet-ms")
      o.quiet_ms = std::stoi(value(a));
    else if (a == "--setup-quiet-ms")
      o.setup_quiet_ms = std::stoi(value(a));
    else if (a == "--bound")
      o.bound = std::stod(value(a));
    else if (a == "--startup")
      o.startup = true;
    else if (a == "--results")
      o.results = value(a);
    else if (a == "--raw-dir")
      o.raw_dir = value(a);
    else
      throw Failure("unknown option: " + a);
  }
  std::vector<Program> programs;
  while (it != args.end()) {
    programs.push_back(ParseProgram(it, args.end()));
    if (it != args.end()) ++it;  // the ';' between programs
  }
  if (programs.size() != 2) throw Failure("give exactly two programs, ours first, separated by ';'");
  if (o.runs < 1) throw Failure("--runs must be at least 1");
  const Program& ours = programs[0];
  const Program& theirs = programs[1];

  std::printf("== %s: %s vs %s, %d runs alternating%s\n", o.title.c_str(), ours.name.c_str(), theirs.name.c_str(),
              o.runs, o.warmup ? ", after warm-up" : "");
  std::fflush(stdout);
  // A program that fails does not stop the other from being measured: its
  // column then says why it has no figure.
  std::string fail_ours, fail_theirs;
  std::vector<RunResult> ro, rt;
  auto attempt = [&](const Program& p, std::string& failed, std::vector<RunResult>* keep, bool raw) {
    if (!failed.empty()) return;
    if (!p.unavailable.empty()) {
      failed = p.unavailable;
      std::printf("  %s not run: %s\n", p.name.c_str(), failed.c_str());
      return;
    }
    try {
      RunResult r = RunOnce(p, o, raw);
      if (keep) keep->push_back(std::move(r));
    } catch (const Failure& e) {
      failed = e.what();
      std::printf("  %s failed: %s\n", p.name.c_str(), e.what());
    }
  };
  for (int i = 0; i < o.warmup; ++i) {
    attempt(ours, fail_ours, nullptr, false);
    attempt(theirs, fail_theirs, nullptr, false);
  }
  for (int i = 0; i < o.runs; ++i) {
    // Alternate which program goes first, so that neither always runs on a
    // cache the other has just warmed.
    if (i % 2 == 0) {
      attempt(ours, fail_ours, &ro, i == 0);
      attempt(theirs, fail_theirs, &rt, i == 0);
    } else {
      attempt(theirs, fail_theirs, &rt, false);
      attempt(ours, fail_ours, &ro, false);
    }
  }

  std::vector<Row> rows;
  auto column = [](const std::vector<RunResult>& rs, auto get) {
    std::vector<double> v;
    for (const RunResult& r : rs) v.push_back(get(r));
    return v;
  };
  if (ours.exec) {
    rows.push_back({"CPU time", "ms", true, column(ro, [](auto& r) { return r.cpu_ms; }),
                    column(rt, [](auto& r) { return r.cpu_ms; })});
    rows.push_back({"wall time", "ms", false, column(ro, [](auto& r) { return r.wall_ms; }),
                    column(rt, [](auto& r) { return r.wall_ms; })});
  } else {
    if (o.startup) {
      rows.push_back({"CPU time to first screen", "ms", true, column(ro, [](auto& r) { return r.startup_cpu_ms; }),
                      column(rt, [](auto& r) { return r.startup_cpu_ms; })});
      rows.push_back({"time to first screen", "ms", false, column(ro, [](auto& r) { return r.startup_ms; }),
                      column(rt, [](auto& r) { return r.startup_ms; })});
      rows.push_back({"bytes of first screen", "B", false, column(ro, [](auto& r) { return r.startup_bytes; }),
                      column(rt, [](auto& r) { return r.startup_bytes; })});
      rows.push_back({"peak resident memory", "KB", true, column(ro, [](auto& r) { return r.maxrss_kb; }),
                      column(rt, [](auto& r) { return r.maxrss_kb; })});
    }
    std::vector<std::string> labels;
    std::vector<bool> bursts;
    for (const Key& k : ours.keys)
      if (!k.label.empty() && std::find(labels.begin(), labels.end(), k.label) == labels.end()) {
        labels.push_back(k.label);
        bursts.push_back(k.burst > 1);
      }
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const std::string& label = labels[i];
      auto figures = [&](const std::vector<RunResult>& rs, std::map<std::string, double> RunResult::*which) {
        std::vector<double> v;
        for (const RunResult& r : rs) {
          const auto f = (r.*which).find(label);
          if (f == (r.*which).end()) throw Failure("no step labelled " + label + " in both programs");
          v.push_back(f->second);
        }
        return v;
      };
      rows.push_back(
          {label + ": bytes", "B", true, figures(ro, &RunResult::step_bytes), figures(rt, &RunResult::step_bytes)});
      if (bursts[i]) {
        rows.push_back({label + ": CPU time", "ms", true, figures(ro, &RunResult::step_cpu_ms),
                        figures(rt, &RunResult::step_cpu_ms)});
        rows.push_back({label + ": time to settle", "ms", false, figures(ro, &RunResult::step_settle_ms),
                        figures(rt, &RunResult::step_settle_ms)});
      }
    }
  }

  auto figure = [](const std::vector<double>& v, const std::string& failed, const std::string& unit) {
    if (!failed.empty()) return "not available: " + failed;
    return Figure(Summarise(v), unit);
  };
  std::string md;
  char bbuf[32];
  std::snprintf(bbuf, sizeof bbuf, "%.1f", o.bound);
  for (const Row& row : rows) {
    const bool both = fail_ours.empty() && fail_theirs.empty();
    std::string ratio_text = "—", holds = row.bounded ? "**no figure**" : "(reported)";
    if (both) {
      const Stats so = Summarise(row.ours), st = Summarise(row.theirs);
      const double ratio = st.median > 0 ? so.median / st.median : (so.median > 0 ? 1e9 : 1.0);
      char rbuf[32];
      std::snprintf(rbuf, sizeof rbuf, "%.2f", ratio);
      ratio_text = rbuf;
      if (row.bounded) holds = ratio <= o.bound ? "yes" : "**no**";
    }
    const std::string fo = figure(row.ours, fail_ours, row.unit), ft = figure(row.theirs, fail_theirs, row.unit);
    std::printf("  %-24s %s %s | %s %s | ratio %s %s\n", row.what.c_str(), ours.name.c_str(), fo.c_str(),
                theirs.name.c_str(), ft.c_str(), ratio_text.c_str(), row.bounded ? holds.c_str() : "");
    md += "| " + o.title + ": " + row.what + " | " + fo + " | " + theirs.name + " | " + ft + " | " + ratio_text +
          " | " + (row.bounded ? "≤ " + std::string(bbuf) : "—") + " | " + holds + " |\n";
  }
  if (!ours.exec && !ro.empty() && !rt.empty()) {
    // The program's own high-water mark, as a check on ru_maxrss (which
    // would also count the harness's image between fork and exec if that
    // were the larger).
    const Stats so = Summarise(column(ro, [](auto& r) { return r.peak_rss_kb; }));
    const Stats st = Summarise(column(rt, [](auto& r) { return r.peak_rss_kb; }));
    std::printf("  (VmHWM at the end: %s %s, %s %s)\n", ours.name.c_str(), Figure(so, "KB").c_str(),
                theirs.name.c_str(), Figure(st, "KB").c_str());
  }
  if (!o.raw_dir.empty()) {
    for (const auto* pair : {&ro, &rt}) {
      if (pair->empty()) continue;
      const Program& p = pair == &ro ? ours : theirs;
      for (const auto& [label, raw] : pair->front().step_raw) {
        const std::string path = o.raw_dir + "/" + Slug(o.title) + "-" + Slug(p.name) + "-" + Slug(label) + ".txt";
        std::ofstream(path) << Escaped(raw) << "\n";
      }
    }
  }
  if (!o.results.empty()) {
    std::ofstream out(o.results, std::ios::app);
    out << md;
    if (!out) throw Failure("cannot write " + o.results);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  try {
    return Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kdv_pty_bench: %s\n", e.what());
    return 2;
  }
}
