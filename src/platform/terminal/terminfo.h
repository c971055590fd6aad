#pragma once
// Reading the current terminal's terminfo entry (setupterm or newterm must
// have run).
#include <string>
#include <string_view>

namespace kdv {

// A string capability, empty when the terminal lacks it, with its delay
// marks ("$<5>", "$<2*/>") taken out: they tell tputs to pad for a slow
// hardware terminal, and written as they are they show as text. Terminal
// emulators need no padding.
std::string TerminfoString(const char* name);
// The same for a capability given as text.
std::string StripDelays(std::string_view cap);

}  // namespace kdv
