#pragma once
// The bundled command interpreter: one command line at a time on the
// emulated DOS. A line runs exactly one command; there is no redirection,
// no pipe and no chaining, so text inside an argument never becomes a
// command of its own.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/messages.h"
#include "platform/msdos/dos.h"

namespace kdv {

class CommandInterpreter {
 public:
  // `output` receives code page 437 bytes, lines ended by CR LF.
  using Output = std::function<void(std::string_view)>;
  CommandInterpreter(Dos& dos, Output output) : dos_(dos), out_(std::move(output)) {}

  // Runs one command line; the result is 0 on success, 1 on any failure.
  int Run(std::string_view line);
  bool ExitRequested() const { return exit_requested_; }
  // "C:\WQZ7>"
  std::string Prompt() const { return dos_.CurrentDirectory(0) + ">"; }

 private:
  using Args = std::vector<std::string>;
  int ChangeDrive(char letter);
  int MakeDir(const Args& args);
  int ChangeDir(const Args& args);
  int RemoveDir(const Args& args);
  int Copy(const Args& args);
  int Dir(const Args& args);
  int Type(const Args& args);
  int Delete(const Args& args);
  int Echo(std::string_view rest);
  int Version();

  int Fail(Message m);
  int FailFor(int dos_error);
  void Line(std::string_view text);
  void Write(std::string_view text) { out_(text); }

  Dos& dos_;
  Output out_;
  bool exit_requested_ = false;
};

// The 8.3 name that a target pattern gives a source name (`*.BAK` for
// `QZ7.DOC` is `QZ7.BAK`); empty when nothing valid remains.
std::string ApplyTargetPattern(std::string_view source_name, std::string_view target_pattern);

}  // namespace kdv
