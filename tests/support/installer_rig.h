#pragma once
// The whole installer on a headless PC with temporary drives: A: holds a
// copy of the sample distribution and is the start directory, C: is an
// empty hard disk, the printer writes to a file. Every command line the
// installation runs is logged by a small wrapper around the interpreter.
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/installer.h"
#include "platform/headless/headless.h"
#include "support/console_rig.h"
#include "support/field_rig.h"
#include "support/temp_dir.h"

namespace kdv {

// The parts every headless installer run on temporary drives is built from.
// Copies the sample distribution (the build's dist folder) into `dir`.
void CopyDistribution(const std::string& dir);
// Writes an executable COMSPEC wrapper at `path` that appends each command
// tail to `log`, ended by `separator` (a printf escape such as "\\n"), and
// runs the line with the real interpreter; with `skip_copy` a COPY does
// nothing and succeeds.
void WriteCommandWrapper(const std::string& path, const std::string& log, const std::string& separator,
                         bool skip_copy = false);
// Drives A:, C: and D: on these folders, LPT1 to `printer`, COMSPEC.
Environment InstallerEnvironment(const std::string& a, const std::string& c, const std::string& d,
                                 const std::string& printer, const std::string& comspec);

struct InstallerRigOptions {
  bool copy_distribution = true;
  std::string start_subdirectory;  // e.g. "SETUP": the distribution lies in A:\SETUP
  Environment extra;               // more variables (drive sizes, ...)
  bool skip_copy = false;          // the wrapper leaves COPY out: no file arrives
  bool monochrome = false;         // the equipment word says monochrome adapter
};

struct InstallerRig {
  explicit InstallerRig(const InstallerRigOptions& options = {});
  InstallerRig(const InstallerRig&) = delete;

  test::TempDir a_drive, c_drive, d_drive, work;
  HeadlessDisplay display;
  NotingKeys script;
  RecordingSpeaker speaker;
  VirtualClock clock;
  std::unique_ptr<Pc> pc;
  std::unique_ptr<Installer> installer;
  std::vector<VideoBuffer> waits;  // the screen at every key read

  void Press(KeyCode code) { PushKey(script, code); }
  void Press(std::initializer_list<KeyCode> codes) { PushKeys(script, codes); }
  void Type(std::string_view cp437) { script.Type(cp437); }
  // The command lines the interpreter was started with, in order.
  std::vector<std::string> Commands() const;
  std::string Text(int col, int row, int length) const;  // the live screen
  // True when some key read happened with `utf8` at (col, row).
  bool Showed(int col, int row, const std::string& utf8) const;
  // True when some key read happened with `utf8` anywhere on `row`.
  bool ShowedOnRow(int row, const std::string& utf8) const;
  std::string PrinterOutput() const { return test::ReadFile(work / "printer.out"); }
};

}  // namespace kdv
