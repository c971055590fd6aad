#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>
#include <signal.h>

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
    {"\x1bOP", 0, 59},      {"\x1b[11~", 0, 59},   {"\x1b[1;2P", 0, 84},  {"\x1b[1;5P", 0, 94},
    {"\x1b[1;3P", 0, 104},  {"\x1b[21~", 0, 68},   {"\x1b[21;2~", 0, 93}, {"\x1b[15;5~", 0, 98},
    {"\x1b[1~", 0, 71},     {"\x1b[4~", 0, 79},    {"\x1b[H", 0, 71},     {"\x1bOF", 0, 79},
    {"\x1b[1;5D", 0, 115},  {"\x1b[1;5C", 0, 116}, {"\x1b[1;5H", 0, 119}, {"\x1b[1;5F", 0, 117},
    {"\x1b[6;5~", 0, 118},  {"\x1b[5;5~", 0, 132}, {"\x1b[6~", 0, 81},    {"\x1b[5~", 0, 73},
    {"\x1b[2~", 0, 82},     {"\x1b[3~", 0, 83},    {"\x1bOA", 0, 72},     {"\x1b[B", 0, 80},
    {"\x1b[[A", 0, 59},     {"\x1b[[E", 0, 63},    {"\x1b[Z", 0, 15},     {"\x1bh", 0, 35},
    {"\x1b" "5", 0, 124},   {"\xc3\xa4", 132, 0},  {"\xc3\x9f", 225, 0},  {"\x7f", 8, 0},
    {"\r", 13, 0},          {"\t", 9, 0},          {"\x1a", 26, 0},       {"z", 'z', 0},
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
    const PcKey k = keys.WaitKey();
    EXPECT_EQ(k.ch, t.ch) << GetParam() << " " << testing::PrintToString(std::string(t.bytes));
    EXPECT_EQ(k.scan, t.scan) << GetParam() << " " << testing::PrintToString(std::string(t.bytes));
    EXPECT_FALSE(keys.KeyAvailable()) << testing::PrintToString(std::string(t.bytes));
  }
  // Esc alone becomes Esc once the delay has passed.
  pty.Type("\x1b");
  const std::uint64_t start = clock.NowMs();
  const PcKey esc = keys.WaitKey();
  EXPECT_EQ(esc.ch, 27);
  EXPECT_GE(clock.NowMs() - start, KeyDecoder::kEscDelayMs);
  // Ctrl-C typed is Ctrl-Break.
  pty.Type("\x03");
  EXPECT_TRUE(keys.WaitKey().ctrl_break);
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalKeysTest,
                         testing::Values("xterm-256color", "tmux-256color", "screen", "linux", "xterm"));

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
