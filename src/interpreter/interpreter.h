#pragma once
// The bundled command interpreter: one command line at a time on the
// emulated DOS, as DOS's own interpreter takes it. A line is one command, or
// commands joined by pipes (|), each with its redirections (<, >, >>); there
// is no other chaining, so no other text inside an argument ever becomes a
// command of its own.
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "interpreter/messages.h"
#include "platform/base/exit_notes.h"
#include "platform/msdos/dos.h"

namespace kdv {

class PrinterPort;

class CommandInterpreter {
 public:
  // `output` receives code page 437 bytes, lines ended by CR LF.
  using Output = std::function<void(std::string_view)>;
  // Reads one line of standard input without its end (code page 437); false
  // at the end of input. Answers questions and feeds the device CON.
  using Input = std::function<bool(std::string& line)>;
  // Clears the screen (CLS).
  using ClearScreen = std::function<void()>;
  // The time DATE, TIME and PROMPT show (the host's clock unless a test
  // sets another).
  using Clock = std::function<std::time_t()>;
  CommandInterpreter(Dos& dos, Output output, Input input = {}, ClearScreen clear = {});
  ~CommandInterpreter();

  // Runs one command line; the result is 0 on success, 1 on any failure.
  int Run(std::string_view line);
  // At the prompt a user is there to answer: DIR /P pauses, COPY asks
  // before it overwrites, a drive that is not ready asks what to do. Under
  // /C (the default) nobody is asked.
  void SetInteractive(bool interactive) { interactive_ = interactive; }
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  bool ExitRequested() const { return exit_requested_; }
  // Why the printer failed, in the host's terms (the DOS message says only
  // that it did): lines for standard error when the interpreter ends.
  const ExitNotes& PrinterNotes() const { return printer_notes_; }
  // The prompt as the variable PROMPT describes it ($P$G when unset):
  // "C:\WQZ7>".
  std::string Prompt() const;

 private:
  struct Command;
  struct DirOptions;
  struct DirTotals;
  struct CopyLine;
  struct CopyPiece;
  class CopySink;
  static const Command kCommands[];

  using Args = std::vector<std::string>;
  int ChangeDrive(char letter);
  // One command of a line, its redirections already taken out.
  int RunCommand(std::string_view command);
  // One stage of a pipe: `command` with its output and input redirected as
  // the text and the pipe's files say. `piped_in`/`piped_out` are host
  // temporary files (or null).
  int RunStage(std::string_view stage, std::FILE* piped_in, std::FILE* piped_out);
  int MakeDir(std::string_view rest);
  int ChangeDir(std::string_view rest);
  int RemoveDir(std::string_view rest);
  // MD and RD: one directory named, `operation` on it, `failure` when it fails.
  int DirectoryCommand(std::string_view rest, int (Dos::*operation)(std::string_view), Message failure);
  int Copy(std::string_view rest);
  int Dir(std::string_view rest);
  int Type(std::string_view rest);
  int Delete(std::string_view rest);
  int Rename(std::string_view rest);
  int Echo(std::string_view rest);
  int Version(std::string_view rest);
  int Exit(std::string_view rest);
  int Cls(std::string_view rest);
  int Vol(std::string_view rest);
  int Rem(std::string_view rest);
  int Set(std::string_view rest);
  int Path(std::string_view rest);
  int PromptCommand(std::string_view rest);
  int Date(std::string_view rest);
  int Time(std::string_view rest);
  int Verify(std::string_view rest);
  int Break(std::string_view rest);
  int AskClock(std::string_view rest, const std::string& now, Message now_text, Message ask, Message invalid,
               bool (*valid)(std::string_view));
  // VERIFY and BREAK: show the switch, or set it from ON or OFF.
  int OnOff(std::string_view rest, bool& flag, Message on, Message off);

  // DIR's steps.
  int ParseDirSwitches(std::string_view text, DirOptions& options, std::vector<std::string>& names);
  int ListDirectory(const DosPath& dir, const std::string& form, const DirOptions& options, DirTotals& totals,
                    bool& any);
  void DirLine(std::string_view text, const DirOptions& options, const DosPath& dir);
  // 0 when the drive can be read; at the prompt the user may retry.
  int DriveReady(int drive);

  // COPY's steps.
  int ParseCopy(std::string_view rest, CopyLine& line);
  int ExpandSources(const CopyLine& line, std::vector<CopyPiece>& pieces, bool& wildcards);
  int CopyEach(const std::vector<CopyPiece>& pieces, const DosPath& target, bool into_directory, bool to_pattern,
               bool target_ascii, int& copied);
  int Combine(const std::vector<CopyPiece>& pieces, const DosPath& target, bool target_ascii, bool show_names,
              int& copied, bool touch = false);
  int Touch(const CopyLine& line);
  int CopyPaired(const CopyLine& line);
  bool MayOverwrite(const DosPath& target);
  std::optional<char> AskLetter(std::string_view question);
  int Pour(const CopyPiece& piece, CopySink& sink, std::uint64_t& bytes);
  // The text the device CON gives: input lines up to a Ctrl-Z or the end.
  std::string ReadConsole();
  // J (true) or N (false) to "delete every file?"; end of input is N.
  bool ConfirmDeleteAll();
  bool ConfirmDelete(const DosPath& file);
  PrinterPort& Printer();
  int DeviceDirectory(const DosPath& device);

  int Fail(Message m);
  // "Too many parameters - X", naming the first one too many.
  int TooMany(std::string_view extra);
  int FailFor(int dos_error);
  int FailForDevice(int printer_error);
  void Line(std::string_view text);
  void Write(std::string_view text) { out_(text); }

  Dos& dos_;
  Output out_;
  Input in_;
  ClearScreen clear_;
  ExitNotes printer_notes_;  // outlives the port, which notes into it
  std::unique_ptr<PrinterPort> printer_;
  Clock clock_;
  bool exit_requested_ = false;
  bool interactive_ = false;
  bool verify_ = false;
  bool break_ = false;
  int dir_lines_ = 0;
  bool copy_ask_ = false;   // this COPY asks before it overwrites a file
  bool copy_show_ = false;  // this COPY shows the names it copies  // lines DIR /P has written since its last pause
};

// The 8.3 name that a target pattern gives a source name, position by
// position (`*.BAK` for `QZ7.DOC` is `QZ7.BAK`, `?.X` for `LONGNAME.TXT` is
// `L.X`); empty when nothing valid remains.
std::string ApplyTargetPattern(std::string_view source_name, std::string_view target_pattern);

}  // namespace kdv
