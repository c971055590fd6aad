#pragma once
// The first parallel port, LPT1, on the host. Its target is one text:
//   a path        a file (appended to) or a device (written raw);
//   "|command"    a command line run through /bin/sh that receives the bytes
//                 on its standard input (its standard output is discarded,
//                 the last line of its standard error kept for a note);
//   empty         no printer attached: every write fails as not ready.
// One print job, one channel: the first write of a job opens the target and
// EndJob closes it, so that a command gets end-of-file and hands the job on,
// a file is opened anew (appending to whatever file the name names then),
// and a device is let go between jobs. A failed open or write closes the
// channel, so that the next write tries again. Results are the DOS
// critical-error numbers a printer write fails with.
//
// No wait is unbounded: a write that cannot go on for `stall` fails; a
// command gets `close` to end after end-of-file, then SIGTERM, `stop` later
// SIGKILL. Every wait ends at once when the break test answers true (the
// user pressed Ctrl-Break): the command is killed and the write fails.
// Why a write failed, and a command that ended with an error or had to be
// stopped, is told in one line of the exit notes.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/base/exit_notes.h"

namespace kdv {

inline constexpr int kPrinterNotReady = 152;    // missing or unwritable target, a command that did not start
inline constexpr int kPrinterOutOfPaper = 159;  // the target's disk is full
inline constexpr int kPrinterWriteFault = 160;  // any other failure

// The environment variable that names LPT1's target.
inline constexpr const char* kPrinterTargetVariable = "KORMELDAVINTE_LPT1";

struct PrinterTimes {
  std::chrono::milliseconds stall{30000};  // a write that cannot go on this long has failed
  std::chrono::milliseconds start{1000};   // at most this long a new command may take for its first bytes
  std::chrono::milliseconds close{5000};   // a command's time to end after end-of-file
  std::chrono::milliseconds stop{1000};    // from SIGTERM to SIGKILL
};

class PrinterPort {
 public:
  PrinterPort(std::string target, ExitNotes& notes, PrinterTimes times = {});
  ~PrinterPort();  // ends an open job
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  // Asked during every wait; true makes the port give up at once.
  void SetBreakTest(std::function<bool()> test) { break_test_ = std::move(test); }

  // Writes every byte, opening the target first if needed. Returns 0 or the
  // critical-error number; after a failure the target is closed. The first
  // write to a new command also waits (at most `start`) until the command
  // takes the bytes: one that ends before that did not start.
  [[nodiscard]] int Write(std::string_view bytes);

  // Ends the print job: closes the target and waits for a command to end
  // (bounded; one that does not end is stopped). The next write opens it again.
  void EndJob();

  bool IsOpen() const { return fd_ >= 0; }
  bool IsCommand() const { return !target_.empty() && target_[0] == '|'; }
  // The exit status of the last command that was closed (128 + signal for a
  // command ended by a signal; -1 if none ended).
  int LastCommandStatus() const { return last_status_; }

 private:
  int Open();
  int OpenFile();
  int OpenCommand();
  int WriteAll(std::string_view bytes);
  int WaitWritable();
  bool CommandTookFirstBytes(std::size_t written);
  // Closes the channel; a command gets `patience` to end. Returns how the
  // command ended when that is worth a note, or "".
  std::string Close(std::chrono::milliseconds patience);
  std::string CommandMessage() const;
  void Note(const std::string& reason);
  bool Broken() const { return break_test_ && break_test_(); }

  std::string target_;
  ExitNotes& notes_;
  PrinterTimes times_;
  std::function<bool()> break_test_;
  int fd_ = -1;
  int child_ = 0;
  int stderr_fd_ = -1;        // where the command's standard error goes
  bool first_write_ = false;  // the channel is a command not yet written to
  std::string reason_;        // why the last open or write failed
  int last_status_ = -1;
};

}  // namespace kdv
