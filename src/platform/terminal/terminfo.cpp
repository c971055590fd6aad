/*
 * Reads the entry that setupterm makes current in ncurses' global cur_term, so LoadTerminfo has to
 * succeed before capabilities are read; strings lose their delay marks before parameters go in.
 */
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
      // At least one character must stand between the brackets: "a$<5>b" becomes "ab", while "$<>"
      // stays as text.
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
  // tigetstr answers -1 for a name that is no string capability and null for an absent one.
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return StripDelays(s);
}

bool LoadTerminfo(const char* term, int fd, int& error) {
  // Has to precede setupterm, which reads the entry under this setting.
  use_extended_names(TRUE);
  error = 0;
  return setupterm(term, fd, &error) == OK;
}

void UnloadTerminfo() {
  if (cur_term != nullptr) del_curterm(cur_term);
}

int TerminfoNumber(const char* name) { return tigetnum(name); }

bool TerminfoFlag(const char* name) { return tigetflag(name) > 0; }

std::string TerminfoFormatted(const char* name, int a, int b) {
  const std::string format = TerminfoString(name);
  return format.empty() ? std::string() : FormatCapability(format, a, b);
}

std::string FormatCapability(const std::string& format, int a, int b, int c, int d) {
  const char* s = tiparm(format.c_str(), a, b, c, d);
  return s != nullptr ? s : "";
}

}  // namespace kdv
