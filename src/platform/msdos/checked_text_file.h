#pragma once
// A text file read under the run-time's automatic I/O check, as a program
// compiled with the check reads one: every step hands its DOS result to
// Runtime::SetIoResult, which stops the program on an error while the check
// is in force (and stores it for TakeIoResult while it is suspended).
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/msdos/dos_files.h"
#include "platform/msdos/runtime.h"

namespace kdv {

class CheckedTextFile {
 public:
  // `where` names the operation in a run-time error report.
  CheckedTextFile(Runtime& runtime, const char* where) : runtime_(runtime), where_(where) {}

  void Open(Dos& dos, std::string_view name) { runtime_.SetIoResult(file_.Open(dos, name), where_); }
  void Close() { runtime_.SetIoResult(file_.Close(), where_); }

  // True at the end of the file; a read fault found by the test is checked.
  bool AtEnd() {
    const bool end = file_.Eof();
    runtime_.SetIoResult(file_.TakeError(), where_);
    return end;
  }
  // At most `max` characters of the line; the rest of it is skipped.
  void ReadLine(std::string& out, std::size_t max) { runtime_.SetIoResult(file_.ReadLine(out, max), where_); }
  void SkipLine() { runtime_.SetIoResult(file_.SkipLine(), where_); }

  // The line loop: while fewer than `limit` lines are taken and the file is
  // not at its end, calls step(index) with index 0, 1, ...; the step must
  // read or skip one line. The limit is tested first, so nothing after the
  // last line taken is read. Returns the number of lines taken.
  template <class Step>
  int ForEachLine(int limit, Step&& step) {
    int taken = 0;
    while (taken < limit && !AtEnd()) step(taken++);
    return taken;
  }

 private:
  Runtime& runtime_;
  const char* where_;
  TextFile file_;
};

}  // namespace kdv
