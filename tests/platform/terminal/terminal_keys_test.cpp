#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>

#include <string>

#include "platform/terminal/pty_screen.h"
#include "platform/terminal/steady_clock.h"
#include "platform/terminal/terminal_signals.h"

namespace kdv {
namespace {

struct Typed {
  const char* bytes;
  std::uint8_t ch;
  std::uint8_t scan;
};

// What tmux, xterm and the Linux console send, read under TERM values whose
// key tables differ (screen has no modified keys, xterm-256color no "ESC [1~").
const Typed kTyped[] = {
    {"\x1bOP", 0, 59},
    {"\x1b[11~", 0, 59},
    {"\x1b[1;2P", 0, 84},
    {"\x1b[1;5P", 0, 94},
    {"\x1b[1;3P", 0, 104},
    {"\x1b[21~", 0, 68},
    {"\x1b[21;2~", 0, 93},
    {"\x1b[15;5~", 0, 98},
    {"\x1b[1~", 0, 71},
    {"\x1b[4~", 0, 79},
    {"\x1b[H", 0, 71},
    {"\x1bOF", 0, 79},
    {"\x1b[1;5D", 0, 115},
    {"\x1b[1;5C", 0, 116},
    {"\x1b[1;5H", 0, 119},
    {"\x1b[1;5F", 0, 117},
    {"\x1b[6;5~", 0, 118},
    {"\x1b[5;5~", 0, 132},
    {"\x1b[6~", 0, 81},
    {"\x1b[5~", 0, 73},
    {"\x1b[2~", 0, 82},
    {"\x1b[3~", 0, 83},
    {"\x1bOA", 0, 72},
    {"\x1b[B", 0, 80},
    {"\x1b[[A", 0, 59},
    {"\x1b[[E", 0, 63},
    {"\x1b[Z", 0, 15},
    {"\x1bh", 0, 35},
    {"\x1b"
     "5",
     0, 124},
    {"\xc3\xa4", 132, 0},
    {"\xc3\x9f", 225, 0},
    {"\x7f", 8, 0},
    {"\r", 13, 0},
    {"\t", 9, 0},
    {"\x1a", 26, 0},
    {"z", 'z', 0},
    // The keypad in application mode (smkx) types digits, point and operators.
    {"\x1bOp", '0', 0},
    {"\x1bOq", '1', 0},
    {"\x1bOs", '3', 0},
    {"\x1bOw", '7', 0},
    {"\x1bOy", '9', 0},
    {"\x1bOn", '.', 0},
    {"\x1bOk", '+', 0},
    {"\x1bOm", '-', 0},
    {"\x1bOj", '*', 0},
    {"\x1bOo", '/', 0},
    {"\x1bOM", 13, 0},
    // ... and in numeric mode without Num Lock the cursor keys.
    {"\x1b[4~", 0, 79},
    {"\x1b[G", 0xFF, 0},
};

class TerminalKeysTest : public testing::TestWithParam<const char*> {};

TEST_P(TerminalKeysTest, SequencesArriveAsPcKeys) {
  PtyScreen pty(GetParam(), 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
  EXPECT_FALSE(keys.KeyAvailable());
  for (const auto& t : kTyped) {
    pty.Type(t.bytes);
    if (t.ch == 0xFF) {  // no PC key: nothing arrives
      EXPECT_FALSE(keys.KeyAvailable()) << testing::PrintToString(std::string(t.bytes));
      continue;
    }
    const PcKey k = keys.WaitKey();
    EXPECT_EQ(k.ch, t.ch) << GetParam() << " " << testing::PrintToString(std::string(t.bytes));
    EXPECT_EQ(k.scan, t.scan) << GetParam() << " " << testing::PrintToString(std::string(t.bytes));
    EXPECT_FALSE(keys.KeyAvailable()) << testing::PrintToString(std::string(t.bytes));
  }
  // Esc alone becomes Esc once the one delay has passed, and not much later
  // (the fastest of a few tries, so that a busy machine does not fail it).
  std::uint64_t fastest = 1000;
  for (int i = 0; i < 5; ++i) {
    pty.Type("\x1b");
    const std::uint64_t start = clock.NowMs();
    const PcKey esc = keys.WaitKey();
    const std::uint64_t took = clock.NowMs() - start;
    EXPECT_EQ(esc.ch, 27);
    EXPECT_GE(took, KeyDecoder::kEscDelayMs);
    fastest = std::min(fastest, took);
  }
  EXPECT_LT(fastest, 2 * KeyDecoder::kEscDelayMs - 5);
  // Ctrl-C typed is Ctrl-Break.
  pty.Type("\x03");
  EXPECT_TRUE(keys.WaitKey().ctrl_break);
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalKeysTest,
                         testing::Values("xterm-256color", "tmux-256color", "screen", "linux", "xterm", "vt100",
                                         "vt220", "rxvt-unicode-256color"));

// rxvt's function keys with Shift and Ctrl.
TEST(TerminalKeys, RxvtFunctionKeys) {
  PtyScreen pty("rxvt-unicode-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
  const Typed typed[] = {
      {"\x1b[11~", 0, 59}, {"\x1b[23~", 0, 84},  {"\x1b[24~", 0, 85},      {"\x1b[25~", 0, 86}, {"\x1b[34~", 0, 93},
      {"\x1b[11^", 0, 94}, {"\x1b[21^", 0, 103}, {"\x1b\x1b[11~", 0, 104}, {"\x1b[c", 0, 77},   {"\x1bOd", 0, 115},
  };
  for (const auto& t : typed) {
    pty.Type(t.bytes);
    const PcKey k = keys.WaitKey();
    EXPECT_EQ(k.ch, t.ch) << testing::PrintToString(std::string(t.bytes));
    EXPECT_EQ(k.scan, t.scan) << testing::PrintToString(std::string(t.bytes));
  }
}

// The key-pressed test decides a lone Esc that is already typed (waiting at
// most the Esc delay) instead of answering "no key".
TEST(TerminalKeys, KeyPressedResolvesAPendingEsc) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
  pty.Type("\x1b");
  const std::uint64_t start = clock.NowMs();
  EXPECT_TRUE(keys.KeyAvailable());
  EXPECT_LT(clock.NowMs() - start, 500u);
  EXPECT_EQ(keys.WaitKey().ch, 27);
  // A whole sequence is no longer pending: answered at once.
  pty.Type("\x1b[A");
  EXPECT_TRUE(keys.KeyAvailable());
  EXPECT_EQ(keys.WaitKey().scan, 72);
  EXPECT_FALSE(keys.KeyAvailable());
}

// Keys typed during a delay are read then, with their arrival time: Esc and
// a letter 60 ms apart stay two keys, however late the program reads them.
TEST(TerminalKeys, TypeAheadIsJudgedByArrival) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
  clock.SetTypeAhead(&keys);
  pty.Type("\x1b");
  clock.SleepMs(60);
  pty.Type("n");
  clock.SleepMs(60);
  EXPECT_EQ(keys.WaitKey().ch, 27);
  EXPECT_EQ(keys.WaitKey().ch, 'n');
  // Typed together: Alt+N; Esc and a cursor key together: Esc, then the key.
  pty.Type("\x1bn\x1b\x1b[C");
  clock.SleepMs(60);
  EXPECT_EQ(keys.WaitKey().scan, 49);
  EXPECT_EQ(keys.WaitKey().ch, 27);
  EXPECT_EQ(keys.WaitKey().scan, 77);
  EXPECT_FALSE(keys.KeyAvailable());
}

// No more than the keyboard buffer's 15 keys are decoded ahead; the rest
// stays in the terminal, and none is lost.
// Like the PC's keyboard buffer, 15 keys wait: what comes while they are
// there is read at once (also during a delay) and lost, so that nothing is
// left in the terminal to act later. A paste the terminal marks and a
// Ctrl-C are never lost.
TEST(TerminalKeys, KeysThatFindTheBufferFullAreLost) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
  clock.SetTypeAhead(&keys);
  std::string typed;
  for (int i = 0; i < 40; ++i) typed += static_cast<char>('A' + i % 26);
  pty.Type(typed);
  clock.SleepMs(30);
  int unread = -1;
  ioctl(pty.slave_fd(), FIONREAD, &unread);
  EXPECT_EQ(unread, 0);
  pty.Type("\x1b[200~eingefügt\r\x1b[201~z\x03");
  clock.SleepMs(30);
  ioctl(pty.slave_fd(), FIONREAD, &unread);
  EXPECT_EQ(unread, 0);
  std::string got;
  while (keys.KeyAvailable()) {
    const PcKey key = keys.WaitKey();
    if (key.ctrl_break) {
      got += "<break>";
    } else {
      got += static_cast<char>(key.ch);
    }
  }
  EXPECT_EQ(got, typed.substr(0, TerminalKeys::kBufferKeys) + "eingef\x81gt\r<break>");
  pty.Type("y");
  EXPECT_EQ(keys.WaitKey().ch, 'y');
}

// While the program is hidden (the size notice), keys are dropped, but
// Ctrl-C still arrives.
TEST(TerminalKeys, HeldKeysAreDroppedButCtrlCArrives) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
  clock.SetTypeAhead(&keys);
  bool held = true;
  keys.SetHold([&] { return held; });
  pty.Type("pi\r\rj");
  EXPECT_FALSE(keys.KeyAvailable());
  pty.Type("x\x03");
  const std::uint64_t start = clock.NowMs();
  clock.SleepMs(10000);  // Ctrl-C ends the delay
  EXPECT_LT(clock.NowMs() - start, 5000u);
  EXPECT_TRUE(keys.KeyAvailable());
  EXPECT_TRUE(keys.WaitKey().ctrl_break);
  held = false;
  pty.Type("y");
  EXPECT_EQ(keys.WaitKey().ch, 'y');
  EXPECT_FALSE(keys.KeyAvailable());
}

// When the program shows again after a hold, what was typed until then is
// dropped: an Esc that still waited for its delay, keys not yet read; a
// Ctrl-C among them still arrives, keys typed afterwards act.
TEST(TerminalKeys, DropTypedTakesPendingAndUnreadKeys) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
  clock.SetTypeAhead(&keys);
  pty.Type("\x1b");
  EXPECT_FALSE(keys.TakeBreak());  // the Esc is read, its delay not over
  pty.Type("j\x1b[");              // and more, not read yet
  keys.DropTyped();
  clock.SleepMs(60);
  EXPECT_FALSE(keys.KeyAvailable());

  pty.Type("x\x03y");
  keys.DropTyped();
  EXPECT_TRUE(keys.TakeBreak());
  pty.Type("n");
  EXPECT_EQ(keys.WaitKey().ch, 'n');
  EXPECT_FALSE(keys.KeyAvailable());
}

TEST(TerminalKeys, InterruptSignalIsCtrlBreakAndEndsDelays) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
  pty.Type("a");
  raise(SIGINT);
  clock.SleepMs(600000);  // returns at once: the break is pending
  EXPECT_TRUE(keys.KeyAvailable());
  EXPECT_TRUE(keys.WaitKey().ctrl_break);
  EXPECT_EQ(keys.WaitKey().ch, 'a');
  EXPECT_FALSE(keys.KeyAvailable());
}

TEST(TerminalKeys, CtrlCTypedBehindOtherKeysIsAPendingBreak) {
  // Seen while the program is busy elsewhere (a printer that waits), without
  // taking the keys in front of it.
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
  pty.Type("a");
  for (int i = 0; i < 200 && !keys.KeyAvailable(); ++i) clock.SleepMs(5);
  EXPECT_FALSE(keys.BreakPending()) << "a key is no break";
  pty.Type("b\x03");
  bool pending = false;
  for (int i = 0; i < 200 && !pending; ++i) {
    pending = keys.BreakPending();
    if (!pending) clock.SleepMs(5);
  }
  EXPECT_TRUE(pending);
  EXPECT_EQ(keys.WaitKey().ch, 'a');
  EXPECT_EQ(keys.WaitKey().ch, 'b');
  EXPECT_TRUE(keys.WaitKey().ctrl_break);
  EXPECT_FALSE(keys.BreakPending());
}

TEST(TerminalKeys, ResizeSignalWakesTheWaitAndRunsTheService) {
  PtyScreen pty("xterm-256color", 25, 80);
  TerminalSignals signals(pty.slave_fd());
  SteadyClock clock(signals, nullptr);
  int resizes = 0;
  TerminalKeys keys(signals, clock, pty.slave_fd(), [&] {
    if (signals.TakeResize()) {
      ++resizes;
      pty.Type("r");  // so that the wait ends
    }
  });
  raise(SIGWINCH);
  EXPECT_EQ(keys.WaitKey().ch, 'r');
  EXPECT_EQ(resizes, 1);
}

}  // namespace
}  // namespace kdv
