#pragma once
// A pseudo-terminal of a chosen size and TERM, its terminfo entry loaded and
// in the program's modes, for tests that look at the bytes the backend sends
// or feed it the bytes a terminal sends.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/terminal/full_screen_mode.h"
#include "platform/terminal/terminfo.h"

namespace kdv {

class PtyScreen {
 public:
  // utf8: the process runs in a UTF-8 locale while the screen exists.
  PtyScreen(const char* term, int rows, int cols, bool utf8 = true) {
    saved_locale_ = setlocale(LC_CTYPE, nullptr);
    setlocale(LC_CTYPE, utf8 ? "C.UTF-8" : "C");
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("no pty");
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("no pty slave");
    SetSize(rows, cols);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    int error = 0;
    if (!LoadTerminfo(term, slave_, error)) throw std::runtime_error(std::string("no terminfo for ") + term);
    termios modes{};
    tcgetattr(slave_, &modes);
    modes = FullScreenMode::ProgramModes(modes);
    tcsetattr(slave_, TCSANOW, &modes);
  }
  ~PtyScreen() {
    UnloadTerminfo();
    close(slave_);
    close(master_);
    setlocale(LC_CTYPE, saved_locale_.c_str());
  }
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  void SetSize(int rows, int cols) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // Everything the program sent to the terminal since the last call.
  std::string TakeOutput() {
    std::string out;
    char buf[4096];
    while (poll_once(20)) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

  // Bytes as if typed on the terminal.
  void Type(std::string_view bytes) {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("pty write");
  }

  int slave_fd() const { return slave_; }

 private:
  bool poll_once(int ms) {
    pollfd p{master_, POLLIN, 0};
    return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
  }

  std::string saved_locale_;
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace kdv
