#pragma once
// The console toolkit with the conversions, the help system over in-memory
// help files, the field editor and the text-entry dialog, on a headless PC
// that notes the state of the machine at every key read.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/boxes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/text_entry.h"
#include "console/windows.h"
#include "fieldinput/conversions.h"
#include "fieldinput/field_editor.h"
#include "help/help_system.h"
#include "platform/headless/headless.h"
#include "support/console_rig.h"

namespace kdv {

// Help files held in memory by full path; the start directory is C:\SETUP.
class MemoryHelpFiles : public HelpFileAccess {
 public:
  std::string FullPath(std::string_view name) override { return "C:\\SETUP\\" + std::string(name); }
  bool FileExists(std::string_view path) override { return files.count(std::string(path)) > 0; }
  int OpenForReading(std::string_view path, TextFile& file) override {
    ++opens;
    if (file.IsOpen()) static_cast<void>(file.Close());
    auto it = files.find(std::string(path));
    if (it == files.end()) return 2;  // file not found
    file.OpenBytes(it->second);
    return 0;
  }

  std::map<std::string, std::string> files;
  int opens = 0;
};

inline constexpr const char* kRigHelpPath = "C:\\SETUP\\SysHelp.Hlp";

// The machine as it stood when the program waited for a key.
struct KeyWait {
  VideoBuffer cells;
  int cursor_col = 1, cursor_row = 1;  // absolute
  bool cursor_visible = true;
  std::uint8_t attribute = 0;
  WindowRect window;
  int depth = 0;

  std::string Text(int col, int row, int length) const;
};

class NotingKeys : public ScriptedKeys {
 public:
  std::function<void()> on_wait;
  PcKey WaitKey() override {
    if (on_wait) on_wait();
    return ScriptedKeys::WaitKey();
  }
};

struct FieldRig {
  // With `help_file` the help file is there with these bytes at start-up.
  explicit FieldRig(const std::string* help_file = nullptr, const PcConfig& config = {});
  FieldRig(const FieldRig&) = delete;

  HeadlessDisplay display;
  NotingKeys script;
  RecordingSpeaker speaker;
  VirtualClock clock;
  Pc pc;
  Screen screen;
  Keys keys;
  Windows windows;
  Boxes boxes;
  LastError last_error;
  Conversions conversions;
  MemoryHelpFiles help_files;
  HelpSystem help;
  FieldEditor editor;
  TextEntry entry;
  std::vector<KeyWait> waits;  // one per key read

  void Press(KeyCode code) { PushKey(script, code); }
  void Press(std::initializer_list<KeyCode> codes) { PushKeys(script, codes); }
  void Type(std::string_view cp437) { script.Type(cp437); }
  std::string Text(int col, int row, int length) const;  // the live screen, UTF-8
  int Beeps() const { return speaker.CountTones(BeepFrequency); }
  ScreenImage Snapshot() const { return pc.video.Bytes(); }
};

}  // namespace kdv
