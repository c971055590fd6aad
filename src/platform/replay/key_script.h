#pragma once
// A key file: the keys of a session written as text, for a run without a
// person. White-space separated tokens, `#` to the end of a line a comment:
//   p  J  ä              one character
//   "WQZ7"               each character of the text
//   Enter Esc Up Alt+H Ctrl+PgDn Shift+F1 Ctrl+Break ...   named keys
//   Char:<n>  Scan:<n>   any character code, any extended key's scan code
//   Wait:<ms>            a pause
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host.h"

namespace kdv {

struct KeyScriptStep {
  PcKey key;
  bool is_wait = false;
  unsigned wait_ms = 0;
};

struct KeyScript {
  std::vector<KeyScriptStep> steps;
};

// The steps of text, or the reason it is not a key file: one line naming the
// token and its line ("Zeile 3: unbekannte Taste \"Foo\""), with the exit
// code for it: 2 for what the file says (as for a wrong option), 1 for a
// file that cannot be read.
struct KeyScriptParse {
  KeyScript script;
  std::string error;
  int code = 0;
};
KeyScriptParse ParseKeyScript(std::string_view text);

// Reads and parses the file; error names the file, or the token, as above.
KeyScriptParse ReadKeyScript(const std::string& path);

// The PC key of one named key ("Enter", "Alt+H", "Ctrl+Y", names are not
// case-sensitive); false when the keyboard has no such key.
bool NamedKey(std::string_view name, PcKey& key);

}  // namespace kdv
