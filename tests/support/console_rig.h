#pragma once
// A headless PC with the console toolkit on top, for tests: one line builds
// a fresh system.
#include <initializer_list>
#include <string>

#include "console/boxes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/windows.h"
#include "platform/headless/headless.h"

namespace kdv {

// Pushes one key press that ReadKeyCode turns into `code`.
void PushKey(ScriptedKeys& keys, KeyCode code);
void PushKeys(ScriptedKeys& keys, std::initializer_list<KeyCode> codes);

inline PcConfig MonoConfig(bool monochrome = true) {
  PcConfig c;
  c.monochrome = monochrome;
  return c;
}
inline PcConfig HeapConfig(std::size_t limit) {
  PcConfig c;
  c.heap_limit = limit;
  return c;
}

struct ConsoleRig {
  explicit ConsoleRig(const PcConfig& config = {});

  HeadlessPc h;
  Screen screen;
  Keys keys;
  Windows windows;
  Boxes boxes;

  ScriptedKeys& script() { return h.keys; }
  void Press(KeyCode code) { PushKey(h.keys, code); }
  void Press(std::initializer_list<KeyCode> codes) { PushKeys(h.keys, codes); }
  // Copy of the whole video buffer, for before/after comparisons.
  ScreenImage Snapshot() const { return h.pc.video.Bytes(); }
};

}  // namespace kdv
