#include "platform/terminal/terminal_queries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/terminal/pty_screen.h"
#include "platform/terminal/steady_clock.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_signals.h"

namespace kdv {
namespace {

// What a terminal sends, split into the answers and the typed rest, also
// when a sequence is cut between two reads.
TEST(AnswerScanner, SplitsAnswersFromTypedKeys) {
  const std::string input =
      "x\x1b[?1036;2$y\x1b]4;1;rgb:cdcd/0000/0000\x1b\\y\x1b[A\x1b]4;15;rgb:ffff/ffff/ffff\a\x1bh"
      "\x1b[?0u\x1b]11;rgb:0000/0000/0000\x1b\\\x1b[?1039;0$y\x1b[?62;22c\x1b";
  for (std::size_t cut = 0; cut <= input.size(); cut += 3) {
    SCOPED_TRACE(cut);
    AnswerScanner scanner;
    scanner.Feed(input.substr(0, cut));
    scanner.Feed(input.substr(cut));
    const TerminalAnswers& a = scanner.Answers();
    EXPECT_TRUE(a.device_attributes);
    EXPECT_TRUE(a.keyboard_protocol);
    EXPECT_EQ(a.modes.at(1036), 2);
    EXPECT_EQ(a.modes.at(1039), 0);
    EXPECT_EQ(a.colours[1], "rgb:cdcd/0000/0000");
    EXPECT_EQ(a.colours[15], "rgb:ffff/ffff/ffff");
    EXPECT_EQ(a.colours[0], "");
    EXPECT_FALSE(a.AllColours());
    EXPECT_EQ(scanner.TakeOther(false), "xy\x1b[A\x1bh");
    EXPECT_EQ(scanner.TakeOther(true), "\x1b");  // a lone Esc at the end is a key
  }
}

// Nothing but plain colour values is ever kept (they are written back), and
// entries beyond 15 are not the program's.
TEST(AnswerScanner, KeepsOnlyPlainColourValues) {
  AnswerScanner scanner;
  scanner.Feed("\x1b]4;2;rgb:00/cd/00;x\x1b\\\x1b]4;4;rg\x7f\a\x1b]4;16;rgb:1/2/3\a\x1b]4;3;#cdcd00\a");
  EXPECT_EQ(scanner.Answers().colours[2], "");
  EXPECT_EQ(scanner.Answers().colours[4], "");
  EXPECT_EQ(scanner.Answers().colours[3], "#cdcd00");
  EXPECT_EQ(scanner.TakeOther(true), "");
}

TEST(TerminalQueries, AsksWhatItIsToldAndEndsWithTheDeviceAttributes) {
  EXPECT_EQ(StartupQueries(false, false), "\x1b[?u\x1b[c");
  const std::string all = StartupQueries(true, true);
  EXPECT_EQ(all.rfind("\x1b[?u\x1b[?1036$p\x1b[?1039$p\x1b]4;0;?\x1b\\\x1b]4;1;?\x1b\\", 0), 0u);
  EXPECT_NE(all.find("\x1b]4;15;?\x1b\\\x1b[c"), std::string::npos);
  EXPECT_EQ(all.substr(all.size() - 3), "\x1b[c");
}

// A terminal that answers: the wait ends with its device attributes, and keys
// typed meanwhile are handed to the keyboard; one that answers nothing costs
// the wait once, and its late answers never become keys; terminals without ANSI sequences are not asked, and only
// xterm's family is asked for its Alt modes.
TEST(TerminalQueries, AnsweringAndSilentTerminals) {
  {
    PtyScreen pty("xterm-256color", 25, 80);
    EXPECT_TRUE(SpeaksAnsi());
    EXPECT_TRUE(HasAltModes());
    pty.TakeOutput();
    pty.Type("x\x1b[?0u\x1b[?1036;2$y\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b[?62;22cy");
    const auto start = std::chrono::steady_clock::now();
    std::string typed;
    const TerminalAnswers a = AskTerminal(pty.slave_fd(), pty.slave_fd(), "<fragen>", 5000, typed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(pty.TakeOutput(), "<fragen>");
    EXPECT_TRUE(a.device_attributes);
    EXPECT_TRUE(a.keyboard_protocol);
    EXPECT_EQ(a.modes.at(1036), 2);
    EXPECT_EQ(a.colours[0], "rgb:0000/0000/0000");
    EXPECT_EQ(typed, "xy");  // read with the answers

    TerminalSignals signals(pty.slave_fd());
    SteadyClock clock(signals, nullptr);
    TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
    keys.Unread(typed);
    EXPECT_EQ(keys.WaitKey().ch, 'x');
    EXPECT_EQ(keys.WaitKey().ch, 'y');
  }
  {
    PtyScreen pty("xterm-256color", 25, 80);
    const auto start = std::chrono::steady_clock::now();
    std::string typed;
    const TerminalAnswers a = AskTerminal(pty.slave_fd(), pty.slave_fd(), StartupQueries(true, true), 200, typed);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(200));
    EXPECT_LT(took, std::chrono::milliseconds(600));
    EXPECT_FALSE(a.device_attributes);
    EXPECT_TRUE(a.modes.empty());
    EXPECT_EQ(typed, "");
    // Answers that come after the wait reach the keyboard, which drops them.
    TerminalSignals signals(pty.slave_fd());
    SteadyClock clock(signals, nullptr);
    TerminalKeys keys(signals, clock, pty.slave_fd(), nullptr);
    pty.Type("\x1b[?0u\x1b[?1036;2$y\x1b]4;0;rgb:0000/0000/0000\x1b\\\x1b[?62;22cz");
    EXPECT_EQ(keys.WaitKey().ch, 'z');
    EXPECT_FALSE(keys.KeyAvailable());
  }
  {
    PtyScreen pty("vt52", 25, 80);
    EXPECT_FALSE(SpeaksAnsi());
  }
  {
    PtyScreen pty("vte-256color", 25, 80);
    EXPECT_TRUE(SpeaksAnsi());
    EXPECT_FALSE(HasAltModes());
  }
}

}  // namespace
}  // namespace kdv
