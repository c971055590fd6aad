#pragma once
// Running a program on the emulated PC in the real terminal: checks the
// terminal, chooses the adapter, builds the backends and the PC, runs the
// program, and restores the terminal on every way out.
#include <functional>
#include <string_view>

#include "platform/machine/pc.h"
#include "platform/replay/key_script.h"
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

// The keys of a replayed session, and the report when they run out.
struct Replay {
  KeyScript script;
  std::string ran_out_report;
};

// Runs program on the replayed keys. With a terminal on standard input and
// output, as RunOnTerminal does, showing every screen (a Ctrl-Break typed
// there still acts; other typed keys are dropped). Without one, on a PC
// that draws nothing, never asks the terminal anything, and lets delays and
// tones take no time; only the key file's pauses and the printer's own
// bounded waits are real time. Returns the exit code as RunOnTerminal does
// (kKeysRanOut when the keys end before the program).
int RunReplayed(const std::function<void(Pc&)>& program, const PcConfig& base, const Replay& replay,
                std::string_view program_name = "kormeldavinte-install");

}  // namespace kdv
