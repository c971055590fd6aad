#pragma once
// Running a program on the emulated PC in the real terminal: checks the
// terminal, chooses the adapter, builds the backends and the PC, runs the
// program, and restores the terminal on every way out.
#include <functional>
#include <string_view>

#include "platform/machine/pc.h"
#include "platform/terminal/cell_style.h"

namespace kdv {

// Monochrome when KORMELDAVINTE_ADAPTER is "mono", NO_COLOR is non-empty or
// the terminal has fewer than 8 colours. Arguments may be null (unset).
bool ChooseMonochrome(const char* adapter, const char* no_color, int colours);
// The richest rendering the terminal's colour count allows; direct: the
// terminal takes 24-bit colours whatever its count (COLORTERM=truecolor or
// 24bit, terminfo RGB or Tc).
ColourDepth ChooseDepth(int colours, bool direct = false);

// Runs program on a PC shown in the terminal on standard input and output and
// returns the exit code: 0 when the program returns, the code of a ProgramExit
// it throws (its report, if any, goes to standard error after the terminal is
// restored, followed by the PC's exit notes, however the program ended), 1
// when there is no usable terminal (one line on standard error, starting with
// program_name). base supplies everything but the adapter.
int RunOnTerminal(const std::function<void(Pc&)>& program, const PcConfig& base = {},
                  std::string_view program_name = "kormeldavinte-install");

}  // namespace kdv
