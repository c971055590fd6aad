#include "platform/msdos/printer_port.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/base/running_child.h"
#include "support/process_group.h"

namespace kdv {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using SteadyClock = std::chrono::steady_clock;

class PrinterPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kdv-lpt-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so it needs a writable buffer, and dir_ can take the
    // name only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The notes as one text, a line each.
  std::string Notes() const {
    std::string s;
    for (const std::string& line : notes_.Lines()) s += line + "\n";
    return s;
  }
  // Short bounds, so that the tests of stopping a command run fast.
  static PrinterTimes Quick() {
    PrinterTimes t;
    t.start = milliseconds(100);
    t.stall = milliseconds(300);
    t.close = milliseconds(300);
    t.stop = milliseconds(300);
    return t;
  }
  // A command that writes its process group id to the file "pgid" first,
  // so that the test can see whether anything of it is left.
  std::string Tracked(const std::string& body) {
    fs::remove(Path("pgid"));
    return "|echo $$ > '" + Path("pgid") + "'; " + body;
  }
  // The tracked command's group, once its shell has written it: the port
  // counts a command that reads nothing as started when `start` is over,
  // and on a busy machine its shell may not have run by then.
  int TrackedGroup() const {
    for (int i = 0; i < 3000; ++i) {
      const std::string text = Slurp(Path("pgid"));
      if (!text.empty() && text.back() == '\n') return std::atoi(text.c_str());
      std::this_thread::sleep_for(milliseconds(10));
    }
    ADD_FAILURE() << "the command never wrote its process group";
    return 0;
  }
  static bool GroupAlive(int pgid) { return test::ProcessGroupRuns(pgid); }

  fs::path dir_;
  ExitNotes notes_;
};

// Holds each value from 0 to 255 once, NUL, CR and LF included. The counter is an int because an
// 8-bit one would wrap before 256 and loop forever.
std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

TEST_F(PrinterPortTest, NoTargetIsNotReadyOnEveryWrite) {
  PrinterPort port("", notes_);
  EXPECT_EQ(port.Write(" "), kPrinterNotReady);
  EXPECT_EQ(port.Write("x\r\n"), kPrinterNotReady);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(Notes(), "KORMELDAVINTE_LPT1 ist leer oder nicht gesetzt: kein Drucker angeschlossen\n");
}

TEST_F(PrinterPortTest, FileIsCreatedAtTheFirstWriteAndAppendedToUnchanged) {
  const std::string path = Path("lpt1.out");
  PrinterPort port(path, notes_);
  EXPECT_FALSE(fs::exists(path)) << "nothing is created before anything is printed";
  ASSERT_EQ(port.Write(" "), 0);
  ASSERT_EQ(port.Write(AllBytes()), 0);
  // Read while the job is still open: the bytes must be in the file when Write returns, not only
  // after EndJob.
  EXPECT_EQ(Slurp(path), " " + AllBytes());
  port.EndJob();
  EXPECT_FALSE(port.IsOpen());

  // The next job appends to what the file holds.
  ASSERT_EQ(port.Write("Zeile\r\n"), 0);
  EXPECT_EQ(Slurp(path), " " + AllBytes() + "Zeile\r\n");
  EXPECT_EQ(Notes(), "");
}

TEST_F(PrinterPortTest, EachJobLandsInTheFileTheNameNamesThen) {
  const std::string path = Path("lpt1.out");
  PrinterPort port(path, notes_);
  ASSERT_EQ(port.Write("eins\r\n"), 0);
  port.EndJob();
  // The user takes the first job away: moved elsewhere, then deleted.
  fs::rename(path, Path("job1"));
  // A descriptor kept from the first job would follow the renamed file, and `zwei` would land in
  // job1. Opening by name creates a new file instead; the remove below takes `zwei` away, so
  // `drei` ends up alone.
  ASSERT_EQ(port.Write("zwei\r\n"), 0);
  port.EndJob();
  fs::remove(path);
  ASSERT_EQ(port.Write("drei\r\n"), 0);
  port.EndJob();
  EXPECT_EQ(Slurp(Path("job1")), "eins\r\n");
  EXPECT_EQ(Slurp(path), "drei\r\n");
}

TEST_F(PrinterPortTest, MissingOrUnwritableTargetIsNotReadyAndRetried) {
  const std::string path = Path("fehlt/lpt1.out");
  PrinterPort port(path, notes_);
  EXPECT_EQ(port.Write(" "), kPrinterNotReady);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(Notes(), "KORMELDAVINTE_LPT1=" + path + ": No such file or directory\n");
  // The user fixes the printer: the next write opens it.
  fs::create_directory(dir_ / "fehlt");
  EXPECT_EQ(port.Write("ok"), 0);
  EXPECT_EQ(Slurp(path), "ok");

  PrinterPort directory(dir_.string(), notes_);
  EXPECT_EQ(directory.Write(" "), kPrinterNotReady);

  PrinterPort no_device("/dev/kdv-no-such-printer", notes_);
  EXPECT_EQ(no_device.Write(" "), kPrinterNotReady);
  // An open that creates files would, when run as root, leave an ordinary file in /dev and print
  // into it unnoticed.
  EXPECT_FALSE(fs::exists("/dev/kdv-no-such-printer"));
}

TEST_F(PrinterPortTest, FifoWithoutReaderDoesNotHang) {
  const std::string path = Path("fifo");
  // Opening a FIFO for writing blocks until a reader appears, unless O_NONBLOCK makes it fail with
  // ENXIO. No time is measured here: a blocking open would show as a test that never finishes.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  PrinterPort port(path, notes_);
  EXPECT_EQ(port.Write(" "), kPrinterNotReady);
}

TEST_F(PrinterPortTest, FullDiskIsOutOfPaper) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  PrinterPort port("/dev/full", notes_);
  // /dev/full opens normally and fails writes with ENOSPC, so the error appears only after a
  // successful open and has its own return code.
  EXPECT_EQ(port.Write("Zeile\r\n"), kPrinterOutOfPaper);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(Notes(), "KORMELDAVINTE_LPT1=/dev/full: No space left on device\n");
}

TEST_F(PrinterPortTest, CommandGetsEachJobAndEndOfFileAtItsEnd) {
  // A spooler stand-in: each run of the command is one job, in a file of
  // its own, complete once the command has ended.
  const std::string spooler = "|n=$(ls '" + dir_.string() + "' | grep -c '^job'); cat > '" + Path("tmp") + "'; mv '" +
                              Path("tmp") + "' '" + dir_.string() + "/job'$((n + 1))";
  // The command counts the job files, collects its input in `tmp` and renames that to the next
  // number: n = 0 gives job1, n = 1 gives job2. The rename follows cat's end of file, so a job
  // file is complete once it exists.
  PrinterPort port(spooler, notes_);
  EXPECT_FALSE(port.IsOpen());
  ASSERT_EQ(port.Write(" "), 0);
  ASSERT_EQ(port.Write(AllBytes()), 0);
  EXPECT_NE(g_running_child_pid.load(), 0) << "the signal handlers know the command";
  EXPECT_FALSE(fs::exists(Path("job1"))) << "the job is not handed over before it ends";
  port.EndJob();
  EXPECT_EQ(g_running_child_pid.load(), 0);
  EXPECT_EQ(port.LastCommandStatus(), 0);
  EXPECT_EQ(Slurp(Path("job1")), " " + AllBytes()) << "handed over when the job ended";
  ASSERT_EQ(port.Write("zwei"), 0);
  port.EndJob();
  EXPECT_EQ(Slurp(Path("job2")), "zwei");
  EXPECT_FALSE(fs::exists(Path("job3")));
  EXPECT_EQ(Notes(), "");
}

TEST_F(PrinterPortTest, CommandThatCannotStartIsNotReady) {
  struct Case {
    std::string target;
    std::string note;  // the end of the note
  };
  const Case cases[] = {
      {"|kdv-no-such-command -o raw",
       "keine Daten angenommen; der Befehl endete mit Exit-Status 127 (sh: 1: "
       "kdv-no-such-command: not found)"},
      {"|cat > '" + Path("fehlt/x") + "'",
       "keine Daten angenommen; der Befehl endete mit Exit-Status 2 (sh: 1: "
       "cannot create " +
           Path("fehlt/x") + ": Directory nonexistent)"},
      {"|" + Path(""),
       "keine Daten angenommen; der Befehl endete mit Exit-Status 126 (sh: 1: " + Path("") + ": Permission denied)"},
  };
  // A start bound far beyond what the answer may take: it is the command's
  // end that decides, not the bound running out.
  PrinterTimes patient;
  patient.start = std::chrono::seconds(20);
  for (const Case& c : cases) {
    notes_ = ExitNotes();
    PrinterPort port(c.target, notes_, patient);
    const auto start = SteadyClock::now();
    EXPECT_EQ(port.Write(" "), kPrinterNotReady) << c.target;
    EXPECT_LT(SteadyClock::now() - start, std::chrono::seconds(10)) << c.target << ": decided by the command's end";
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(Notes(), "KORMELDAVINTE_LPT1=" + c.target + ": " + c.note + "\n");
    // Asked again (J at the not-ready question): the same answer, one note.
    EXPECT_EQ(port.Write(" "), kPrinterNotReady);
    EXPECT_EQ(notes_.Lines().size(), 1u);
    EXPECT_EQ(g_running_child_pid.load(), 0);
  }
}

TEST_F(PrinterPortTest, CommandThatExitsEarlyIsAWriteFaultAndStartsAgainOnTheNextWrite) {
  const std::string counter = Path("starts");
  // Reading one byte lets the first Write succeed before the command leaves. Each start appends an
  // `x` to the counter file, so its lines count the starts.
  const std::string target = "|head -c 1 >/dev/null; echo x >> '" + counter + "'; exit 3";
  PrinterPort port(target, notes_);
  const std::string line(200, 'a');
  int result = port.Write(" ");
  EXPECT_EQ(result, 0) << "it took the first byte";
  // Later bytes may still fit into the pipe before the shell is gone.
  for (int i = 0; i < 100000 && result == 0; ++i) result = port.Write(line);
  EXPECT_EQ(result, kPrinterWriteFault);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.LastCommandStatus(), 3);
  EXPECT_EQ(Notes(), "KORMELDAVINTE_LPT1=" + target + ": Broken pipe; der Befehl endete mit Exit-Status 3\n");

  result = port.Write(" ");
  // At most 100000 lines of 200 bytes, 20 MB, are tried. That is far more than a pipe holds, yet
  // the loop still ends if no error comes.
  for (int i = 0; i < 100000 && result == 0; ++i) result = port.Write(line);
  EXPECT_EQ(result, kPrinterWriteFault);
  EXPECT_EQ(Slurp(counter), "x\nx\n");
}

TEST_F(PrinterPortTest, CommandThatClosesItsInputMidwayIsAWriteFault) {
  PrinterPort port("|head -c 10 >/dev/null", notes_);
  const std::string line(100, 'b');
  int result = 0;
  // The loop step also runs after the failing write, so starting at -1 makes this the number of
  // successful ones: one success raises it to 0, the failure after it to 1, and 1 was accepted.
  int accepted = -1;
  for (int i = 0; i < 100000 && result == 0; ++i, ++accepted) result = port.Write(line);
  EXPECT_EQ(result, kPrinterWriteFault);
  EXPECT_GE(accepted, 1) << "the command reads its first ten bytes before it goes";
  EXPECT_EQ(Notes(), "KORMELDAVINTE_LPT1=|head -c 10 >/dev/null: Broken pipe\n");
}

TEST_F(PrinterPortTest, CommandThatFailsAtTheEndOfTheJobIsNoted) {
  PrinterPort port("|cat >/dev/null; echo 'lp: Drucker \"x\" unbekannt' >&2; exit 4", notes_);
  // cat takes the whole job, so Write has nothing to report. The exit status is known only after
  // end of file, which leaves the note to EndJob.
  ASSERT_EQ(port.Write(" Zeile\r\n"), 0);
  port.EndJob();
  EXPECT_EQ(port.LastCommandStatus(), 4);
  ASSERT_EQ(notes_.Lines().size(), 1u);
  EXPECT_NE(Notes().find(": der Befehl endete mit Exit-Status 4 (lp: Drucker \"x\" unbekannt)\n"), std::string::npos)
      << Notes();
}

TEST_F(PrinterPortTest, CommandThatStopsReadingFailsWithinTheStallTimeout) {
  PrinterPort port(Tracked("sleep 30"), notes_, Quick());
  ASSERT_EQ(port.Write(" "), 0) << "it is there: ready";
  const int pgid = TrackedGroup();
  const auto start = SteadyClock::now();
  const std::string block(1 << 20, 'c');  // more than a pipe holds
  EXPECT_EQ(port.Write(block), kPrinterWriteFault);
  EXPECT_LT(SteadyClock::now() - start, milliseconds(3000));
  EXPECT_FALSE(GroupAlive(pgid));
  EXPECT_NE(Notes().find(": nimmt seit 0,3 s keine Daten an; der Befehl endete nicht binnen 0,3 s nach dem Ende "
                         "seiner Eingabe und wurde mit SIGTERM gestoppt, Exit-Status 143\n"),
            std::string::npos)
      << Notes();
}

TEST_F(PrinterPortTest, CommandThatIgnoresEndOfFileIsStoppedWithinTheBound) {
  struct Case {
    std::string body;
    std::string how;
  };
  // The command itself and what it started: the whole process group goes.
  const Case cases[] = {
      {"cat >/dev/null; sleep 30", "mit SIGTERM gestoppt, Exit-Status 143"},
      {"trap '' TERM; cat >/dev/null; sleep 30", "mit SIGKILL gestoppt, Exit-Status 137"},
  };
  for (const Case& c : cases) {
    notes_ = ExitNotes();
    PrinterPort port(Tracked(c.body), notes_, Quick());
    ASSERT_EQ(port.Write(" Zeile\r\n"), 0);
    const int pgid = TrackedGroup();
    const auto start = SteadyClock::now();
    port.EndJob();
    const auto took = SteadyClock::now() - start;
    EXPECT_GE(took, milliseconds(300)) << c.body << ": it had its time to end";
    // Stopped by these bounds, not after the 5 s a default end waits, nor
    // when the command ends by itself.
    EXPECT_LT(took, milliseconds(4000)) << c.body;
    EXPECT_FALSE(GroupAlive(pgid)) << c.body;
    EXPECT_EQ(g_running_child_pid.load(), 0);
    EXPECT_NE(Notes().find(": der Befehl endete nicht binnen 0,3 s nach dem Ende seiner Eingabe und wurde " + c.how),
              std::string::npos)
        << Notes();
  }
}

TEST_F(PrinterPortTest, BreakEndsEveryWaitAtOnce) {
  // The user presses Ctrl-Break 200 ms into the wait.
  struct Case {
    std::string body;
    bool stalled_write;  // otherwise the wait at the end of the job
  };
  const Case cases[] = {{"sleep 30", true}, {"trap '' TERM; cat >/dev/null; sleep 30", false}};
  for (const Case& c : cases) {
    notes_ = ExitNotes();
    // Bounds of 5 s and more (the real ones, and a longer step from SIGTERM
    // to SIGKILL): the break must not wait for any of them.
    PrinterTimes long_waits;
    long_waits.stop = std::chrono::seconds(10);
    PrinterPort port(Tracked(c.body), notes_, long_waits);
    SteadyClock::time_point pressed = SteadyClock::time_point::max();
    port.SetBreakTest([&] { return SteadyClock::now() >= pressed; });
    ASSERT_EQ(port.Write(" "), 0);
    const int pgid = TrackedGroup();
    pressed = SteadyClock::now() + milliseconds(200);
    if (c.stalled_write) {
      EXPECT_EQ(port.Write(std::string(1 << 20, 'c')), kPrinterWriteFault);
    } else {
      port.EndJob();
    }
    EXPECT_LT(SteadyClock::now() - pressed, milliseconds(3000)) << c.body;
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(GroupAlive(pgid)) << c.body;
    EXPECT_NE(Notes().find(": der Befehl wurde beim Programmabbruch mit Strg+C gestoppt\n"), std::string::npos)
        << Notes();
  }
}

TEST_F(PrinterPortTest, CommandOutputDoesNotReachTheScreen) {
  const std::string capture = Path("stdout");
  // Text still in the stdio buffer would otherwise be flushed into the capture file after the
  // switch and make it non-empty.
  fflush(stdout);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  dup2(fd, 1);
  dup2(fd, 2);
  ::close(fd);
  {
    PrinterPort port("|echo auf den Schirm; echo Fehler >&2; cat; exit 1", notes_);
    EXPECT_EQ(port.Write("x"), 0);
    port.EndJob();
  }
  fflush(stdout);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  EXPECT_EQ(Slurp(capture), "");
  // The parentheses hold the error output alone; `auf den Schirm` went to standard output and is
  // not part of the note.
  EXPECT_NE(Notes().find("Exit-Status 1 (Fehler)"), std::string::npos) << "the error output is kept for the note";
}

}  // namespace
}  // namespace kdv
