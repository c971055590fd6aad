/*
 * Builds the console toolkit on a headless PC in a fixed start order, with the fatal report
 * connected first, and turns key codes into scripted key presses.
 */
#include "support/console_rig.h"

namespace kdv {

// Esc goes out as character 27, codes with a scan code as extended keys, the rest as plain
// characters.
void PushKey(ScriptedKeys& keys, KeyCode code) {
  if (code == KeyEsc) {
    keys.Char(27);
  } else if (auto scan = Keys::ScanCodeOf(code)) {
    keys.Extended(*scan);
  } else {
    keys.Char(code);
  }
}

void PushKeys(ScriptedKeys& keys, std::initializer_list<KeyCode> codes) {
  for (KeyCode c : codes) PushKey(keys, c);
}

ConsoleRig::ConsoleRig(const PcConfig& config)
    : h(config), screen(h.pc), keys(h.pc.console), windows(h.pc, screen), boxes(screen, keys, windows) {
  windows.SetFatalReport([this](std::string_view message) { boxes.ShowFatalError(message); });
  h.pc.console.Start();
  screen.InitColours();
  windows.InitWindows();
  screen.InitScreenToolkit();
}

}  // namespace kdv
