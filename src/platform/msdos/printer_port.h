#pragma once
// The first parallel port, LPT1, on the host. Its target is one text:
//   a path        a file (appended to) or a device (written raw);
//   "|command"    a command line run through /bin/sh that receives the bytes
//                 on its standard input (its own output is discarded);
//   empty         no printer attached: every write fails as not ready.
// The target is opened at the first write and kept for the run; a failed
// open or write closes it, so that the next write tries again. Results are
// the DOS critical-error numbers a printer write fails with.
#include <chrono>
#include <string>
#include <string_view>

namespace kdv {

inline constexpr int kPrinterNotReady = 152;    // missing or unwritable target
inline constexpr int kPrinterOutOfPaper = 159;  // the target's disk is full
inline constexpr int kPrinterWriteFault = 160;  // any other failure

// The environment variable that names LPT1's target.
inline constexpr const char* kPrinterTargetVariable = "KORMELDAVINTE_LPT1";

class PrinterPort {
 public:
  // `stall_timeout` bounds how long a write may wait for a command that
  // stops reading; a port that cannot take the bytes by then has failed.
  explicit PrinterPort(std::string target,
                       std::chrono::milliseconds stall_timeout = std::chrono::seconds(30));
  ~PrinterPort();
  PrinterPort(const PrinterPort&) = delete;
  PrinterPort& operator=(const PrinterPort&) = delete;

  // The target the host's environment names ("" when unset).
  static std::string TargetFromEnvironment();

  // Writes every byte, opening the target first if needed. Returns 0 or the
  // critical-error number; after a failure the target is closed.
  [[nodiscard]] int Write(std::string_view bytes);

  // Ends the channel: closes the target and waits for a command to finish
  // (bounded; a command that does not end is stopped). Writing afterwards
  // opens it again.
  void Close();

  const std::string& target() const { return target_; }
  bool IsOpen() const { return fd_ >= 0; }
  bool IsCommand() const { return !target_.empty() && target_[0] == '|'; }
  // The exit status of the last command that was closed (-1 if none ended).
  int LastCommandStatus() const { return last_status_; }

 private:
  int Open();
  int OpenFile();
  int OpenCommand();
  int WriteAll(std::string_view bytes);
  int WaitWritable();

  std::string target_;
  std::chrono::milliseconds stall_timeout_;
  int fd_ = -1;
  int child_ = 0;
  int last_status_ = -1;
};

}  // namespace kdv
