#pragma once
// Program execution: a host program started with the command tail as its one
// argument, in a process group of its own, the DOS state handed over in an
// inherited memory file and taken back after it.
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kdv {

class DriveTable;
struct DosState;

using Environment = std::map<std::string, std::string>;

// The environment variable that tells a child the descriptor of its state file.
inline constexpr const char* kDosStateVariable = "KORMELDAVINTE_STATE";
inline constexpr const char* kInterpreterName = "kormeldavinte-command";

class DosExec {
 public:
  using OutputSink = std::function<void(std::string_view bytes)>;
  using BreakCheck = std::function<bool()>;

  DosExec(DriveTable& drives, DosState& state, const Environment& environment)
      : drives_(drives), state_(state), environment_(environment) {}
  DosExec(const DosExec&) = delete;
  DosExec& operator=(const DosExec&) = delete;

  // Runs a host program (its host path, never cut) with one argument, the
  // command tail (cut to DOS's 126 characters), in a process group of its
  // own, and waits for it. The child inherits the environment and the DOS
  // state; its changes to the current drive and directories stay in force.
  // Its standard input is empty; its output (stdout and stderr) goes to
  // `output` as it arrives. `take_break` is asked now and then whether a
  // Ctrl-Break came: the child's group then gets it (SIGINT), and is ended
  // if it does not stop. Returns 0, or 2 or 4 when the program cannot be
  // started (ExecuteProblem() says why); `exit_code` gets the child's exit
  // code (128 + the signal that ended it).
  [[nodiscard]] int Execute(const std::string& program, const std::string& tail, const OutputSink& output,
                            int* exit_code = nullptr, const BreakCheck& take_break = {});
  // Why the last Execute could not start the program (one line), or "".
  const std::string& ExecuteProblem() const { return execute_problem_; }

 private:
  int StartChild(const std::string& program, const std::string& tail, int state_fd, const OutputSink& output,
                 const BreakCheck& take_break);
  int StartFailed(const std::string& what);

  DriveTable& drives_;
  DosState& state_;
  const Environment& environment_;
  std::string execute_problem_;
};

}  // namespace kdv
