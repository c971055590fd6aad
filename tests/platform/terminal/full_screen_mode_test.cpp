#include "platform/terminal/full_screen_mode.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <cstring>
#include <string>

#include "platform/terminal/pty_screen.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_signals.h"

namespace kdv {
namespace {

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The shell's modes, with some a terminal seldom has.
termios ShellModes(int fd) {
  termios t{};
  tcgetattr(fd, &t);
  t.c_iflag |= ICRNL | IXON | BRKINT;
  t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN | ECHONL;
  t.c_lflag &= ~static_cast<tcflag_t>(NOFLSH);
  t.c_oflag |= OPOST | ONLCR | TAB3;
  t.c_cc[VMIN] = 4;
  t.c_cc[VTIME] = 2;
  return t;
}

TEST(FullScreenMode, TakesTheTerminalAndGivesItBackOnce) {
  PtyScreen pty("xterm-256color", 25, 80);
  const termios shell = ShellModes(pty.slave_fd());
  tcsetattr(pty.slave_fd(), TCSANOW, &shell);
  pty.TakeOutput();
  TerminalSignals signals(pty.slave_fd());
  {
    FullScreenMode screen(pty.slave_fd(), signals);
    screen.SetRows(25);
    const std::string enter = pty.TakeOutput();
    EXPECT_EQ(enter.rfind("\x1b[?1049h", 0), 0u) << testing::PrintToString(enter);  // the alternate screen first
    EXPECT_NE(enter.find("\x1b[H\x1b[2J"), std::string::npos);                      // cleared
    EXPECT_NE(enter.find("\x1b[?1h\x1b="), std::string::npos);                      // keypad mode
    EXPECT_NE(enter.find("\x1b[?2004h"), std::string::npos);                        // marked pastes
    EXPECT_EQ(enter.find("\x1b[?1034h"), std::string::npos);  // no meta mode: nothing would turn it off
    termios running{};
    tcgetattr(pty.slave_fd(), &running);
    EXPECT_TRUE(SameModes(running, FullScreenMode::ProgramModes(shell)));
    EXPECT_FALSE(running.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(running.c_oflag & (ONLCR | TABDLY));

    screen.SetKeyboardProtocol(true);
    screen.Leave();
    const std::string leave = pty.TakeOutput();
    EXPECT_EQ(leave.rfind(TerminalKeys::kKeyboardProtocolOff, 0), 0u) << testing::PrintToString(leave);
    EXPECT_NE(leave.find("\x1b[1;25r\x1b[25;1H\x1b[K"), std::string::npos) << testing::PrintToString(leave);
    EXPECT_NE(leave.find("\x1b[?25h"), std::string::npos);
    EXPECT_NE(leave.find("\x1b[?2004l"), std::string::npos);
    const std::string tail = "\x1b[?1049l\x1b[23;0;0t\r";
    ASSERT_GE(leave.size(), tail.size());
    EXPECT_EQ(leave.substr(leave.size() - tail.size()), tail) << testing::PrintToString(leave);
    termios after{};
    tcgetattr(pty.slave_fd(), &after);
    EXPECT_TRUE(SameModes(after, shell));

    // Left once: neither a second leave nor the destructor writes again.
    screen.Leave();
  }
  EXPECT_EQ(pty.TakeOutput(), "");
}

// The palette is loaded when it is set and given back once, on leaving,
// before the normal screen returns; nothing of it where its bytes are empty
// or once the terminal is given back.
TEST(FullScreenMode, LoadsThePaletteAndGivesTheColoursBackOnce) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  {
    FullScreenMode screen(pty.slave_fd(), signals);
    screen.SetPalette(PaletteBytes{});
    pty.TakeOutput();
    screen.Leave();
    EXPECT_EQ(pty.TakeOutput().find("<zur"), std::string::npos);
  }
  {
    FullScreenMode screen(pty.slave_fd(), signals);
    pty.TakeOutput();
    screen.SetPalette(PaletteBytes{"<laden>", "<zurueck>"});
    EXPECT_EQ(pty.TakeOutput(), "<laden>");
    screen.Leave();
    const std::string leave = pty.TakeOutput();
    const std::size_t back = leave.find("<zurueck>");
    ASSERT_NE(back, std::string::npos) << testing::PrintToString(leave);
    EXPECT_EQ(leave.find("<zurueck>", back + 1), std::string::npos);
    EXPECT_LT(back, leave.find("\x1b[?1049l"));
    screen.SetPalette(PaletteBytes{"<laden>", "<zurueck>"});  // too late: the terminal is given back
    screen.Leave();
  }
  EXPECT_EQ(pty.TakeOutput(), "");
}

// The Alt modes are set when asked for and reset on leaving, before the
// normal screen returns; a suspend leaves and resumes with the same bytes.
TEST(FullScreenMode, SetsTheAltModesAndResetsThem) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  FullScreenMode screen(pty.slave_fd(), signals);
  pty.TakeOutput();
  screen.SetAltModes({1036, 1039});
  EXPECT_EQ(pty.TakeOutput(), "\x1b[?1036h\x1b[?1039h");
  screen.Leave();
  const std::string leave = pty.TakeOutput();
  const std::size_t reset = leave.find("\x1b[?1036l\x1b[?1039l");
  ASSERT_NE(reset, std::string::npos) << testing::PrintToString(leave);
  EXPECT_LT(reset, leave.find("\x1b[?1049l"));
  screen.SetAltModes({1036});  // too late: the terminal is given back
  EXPECT_EQ(pty.TakeOutput(), "");
}

}  // namespace
}  // namespace kdv
