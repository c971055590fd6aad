#pragma once
// The current terminal's terminfo entry: loading it and reading it. The
// backend uses only this part of ncurses, not its screen library.
#include <string>
#include <string_view>

namespace kdv {

// Loads the entry of term (null: TERM's) for the terminal on fd, with the
// extended capability names, as the current one. True when loaded; else
// error says why (1: a hard-copy terminal, 0: no such entry, -1: no database).
bool LoadTerminfo(const char* term, int fd, int& error);
// Frees the current entry.
void UnloadTerminfo();

// A string capability, empty when the terminal lacks it, with its delay
// marks ("$<5>", "$<2*/>") taken out: they tell tputs to pad for a slow
// hardware terminal, and written as they are they show as text. Terminal
// emulators need no padding.
std::string TerminfoString(const char* name);
// The same for a capability given as text.
std::string StripDelays(std::string_view cap);
// A numeric capability, negative when the terminal lacks it.
int TerminfoNumber(const char* name);
// A boolean capability.
bool TerminfoFlag(const char* name);
// A string capability with its parameters filled in; empty when the
// terminal lacks it.
std::string TerminfoFormatted(const char* name, int a, int b = 0);
// A capability's text (as read before) with its parameters filled in.
std::string FormatCapability(const std::string& format, int a, int b = 0, int c = 0, int d = 0);

}  // namespace kdv
