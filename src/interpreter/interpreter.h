#pragma once
// The bundled command interpreter: one command line at a time on the
// emulated DOS. A line runs exactly one command; there is no redirection,
// no pipe and no chaining, so text inside an argument never becomes a
// command of its own.
#include <functional>
#include <memory>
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
  CommandInterpreter(Dos& dos, Output output, Input input = {}, ClearScreen clear = {});
  ~CommandInterpreter();

  // Runs one command line; the result is 0 on success, 1 on any failure.
  int Run(std::string_view line);
  bool ExitRequested() const { return exit_requested_; }
  // Why the printer failed, in the host's terms (the DOS message says only
  // that it did): lines for standard error when the interpreter ends.
  const ExitNotes& PrinterNotes() const { return printer_notes_; }
  // "C:\WQZ7>"
  std::string Prompt() const { return dos_.CurrentDirectory(0) + ">"; }

 private:
  struct Command;
  struct CopyLine;
  struct CopyPiece;
  class CopySink;
  static const Command kCommands[];

  using Args = std::vector<std::string>;
  int ChangeDrive(char letter);
  int MakeDir(std::string_view rest);
  int ChangeDir(std::string_view rest);
  int RemoveDir(std::string_view rest);
  int Copy(std::string_view rest);
  int Dir(std::string_view rest);
  int Type(std::string_view rest);
  int Delete(std::string_view rest);
  int Rename(std::string_view rest);
  int Echo(std::string_view rest);
  int Version(std::string_view rest);
  int Exit(std::string_view rest);
  int Cls(std::string_view rest);

  // COPY's steps.
  int ParseCopy(std::string_view rest, CopyLine& line);
  int ExpandSources(const CopyLine& line, std::vector<CopyPiece>& pieces, bool& wildcards);
  int CopyEach(const std::vector<CopyPiece>& pieces, const DosPath& target, bool into_directory, bool to_pattern,
               bool target_ascii, int& copied);
  int Combine(const std::vector<CopyPiece>& pieces, const DosPath& target, bool target_ascii, bool show_names,
              int& copied);
  int Pour(const CopyPiece& piece, CopySink& sink, std::uint64_t& bytes);
  // The text the device CON gives: input lines up to a Ctrl-Z or the end.
  std::string ReadConsole();
  // J (true) or N (false) to "delete every file?"; end of input is N.
  bool ConfirmDeleteAll();
  PrinterPort& Printer();
  int DeviceDirectory(const DosPath& device);

  int Fail(Message m);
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
  bool exit_requested_ = false;
};

// The 8.3 name that a target pattern gives a source name, position by
// position (`*.BAK` for `QZ7.DOC` is `QZ7.BAK`, `?.X` for `LONGNAME.TXT` is
// `L.X`); empty when nothing valid remains.
std::string ApplyTargetPattern(std::string_view source_name, std::string_view target_pattern);

}  // namespace kdv
