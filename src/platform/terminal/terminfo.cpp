#include "platform/terminal/terminfo.h"

#include <curses.h>
#include <term.h>

namespace kdv {

std::string StripDelays(std::string_view cap) {
  std::string out;
  std::size_t i = 0;
  while (i < cap.size()) {
    if (cap[i] == '$' && i + 1 < cap.size() && cap[i + 1] == '<') {
      std::size_t j = i + 2;
      while (j < cap.size() && ((cap[j] >= '0' && cap[j] <= '9') || cap[j] == '.' || cap[j] == '*' || cap[j] == '/'))
        ++j;
      if (j < cap.size() && cap[j] == '>' && j > i + 2) {
        i = j + 1;
        continue;
      }
    }
    out += cap[i++];
  }
  return out;
}

std::string TerminfoString(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return StripDelays(s);
}

}  // namespace kdv
