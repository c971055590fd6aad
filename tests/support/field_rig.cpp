/*
 * Sets up a headless PC with the toolkit, help and field entry, and stores the screen, cursor and
 * window state at each wait of the key script for later checks.
 */
#include "support/field_rig.h"

namespace kdv {

std::string KeyWait::Text(int col, int row, int length) const { return CellText(cells, col, row, length); }

std::string FieldRig::Text(int col, int row, int length) const { return CellText(pc.video, col, row, length); }

FieldRig::FieldRig(const std::string* help_file, const PcConfig& config)
    : pc(display, script, speaker, clock, config),
      screen(pc),
      keys(pc.console),
      windows(pc, screen),
      boxes(screen, keys, windows),
      conversions(last_error),
      help(pc, screen, windows, boxes, help_files),
      editor(screen, keys, conversions, help),
      entry(screen, windows, boxes, editor) {
  windows.SetFatalReport([this](std::string_view message) { boxes.ShowFatalError(message); });
  pc.console.Start();
  screen.InitColours();
  windows.InitWindows();
  // Placed before InitHelp so that the text is already there when help starts; a null pointer
  // leaves the file out.
  if (help_file) help_files.files[kRigHelpPath] = *help_file;
  help.InitHelp();
  screen.InitScreenToolkit();
  script.on_wait = [this] {
    KeyWait w;
    // A copy, so KeyWait's Text still shows this moment after the live screen has changed.
    w.cells = pc.video;
    w.cursor_col = pc.console.CursorCol();
    w.cursor_row = pc.console.CursorRow();
    w.cursor_visible = !pc.bios.CursorHidden();
    w.attribute = pc.console.Attribute();
    w.window = windows.CurrentWindow();
    w.depth = windows.Depth();
    waits.push_back(w);
  };
}

}  // namespace kdv
