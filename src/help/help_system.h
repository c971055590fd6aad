#pragma once
// The help system: topics of the help file shown in help window 25. The file
// is looked up once at start-up and read again from its first line for every
// topic; a missing file is reported only when help is asked for.
#include <optional>
#include <string>
#include <string_view>

#include "console/boxes.h"
#include "console/screen.h"
#include "console/windows.h"
#include "help/help_reader.h"

namespace kdv {

// What the help system needs of DOS.
class HelpFileAccess {
 public:
  virtual ~HelpFileAccess() = default;
  // The name as a full path (drive, directory, name) against the current
  // drive and directory.
  virtual std::string FullPath(std::string_view name) = 0;
  virtual bool FileExists(std::string_view path) = 0;
  // Opens `file` as a text file for reading, from its first byte. Returns 0
  // or the DOS error (the file is then not open).
  virtual int OpenForReading(std::string_view path, TextFile& file) = 0;
};

inline constexpr int HelpWindowNumber = 25;
inline constexpr int HelpTextColour = White;
inline constexpr int HelpBackground = Blue;

class HelpSystem {
 public:
  HelpSystem(Pc& pc, Screen& screen, Windows& windows, Boxes& boxes, HelpFileAccess& files)
      : pc_(pc), screen_(screen), windows_(windows), boxes_(boxes), files_(files) {}

  // Start-up step.
  void InitHelp() { OpenHelpFile(); }
  // Expands HelpFileName to its full path and opens the file if it exists.
  void OpenHelpFile();

  // Notes the window and cursor, then saves the whole screen.
  void HelpBegin();
  // Finds the topic and shows it in help window 25, whose interior stays the
  // current window in the help colours. False after an error box.
  bool ShowHelpTopic(std::string_view topic);
  // Puts the screen, window, cursor and normal colours back.
  void HelpEnd();
  // Shows the message of a failure code (1, 2 or 3) in the error box.
  void ReportHelpFailure(int code);

  const std::string& HelpFileName() const { return help_file_name_; }
  bool HelpFileBound() const { return bound_; }

 private:
  Pc& pc_;
  Screen& screen_;
  Windows& windows_;
  Boxes& boxes_;
  HelpFileAccess& files_;

  std::string help_file_name_ = "SysHelp.Hlp";
  bool bound_ = false;
  TextFile help_file_;
  WindowAndCursor saved_{1, 1, kScreenColumns, kScreenRows, 1, 1};
};

}  // namespace kdv
