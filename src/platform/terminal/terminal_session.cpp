#include "platform/terminal/terminal_session.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/message_lines.h"
#include "platform/headless/headless.h"
#include "platform/replay/replayed_keys.h"
#include "platform/terminal/full_screen_mode.h"
#include "platform/terminal/steady_clock.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_palette.h"
#include "platform/terminal/terminal_queries.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_speaker.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/write_all.h"

namespace kdv {
namespace {

// A refused TERM: its value and what to set instead, in one line.
std::string CannotDraw(const char* term) {
  if (term == nullptr || term[0] == '\0') return "TERM ist nicht gesetzt; z. B. TERM=xterm.";
  return std::string("TERM=") + term + " setzt keinen Cursor; z. B. TERM=xterm.";
}

void Fail(std::string_view program_name, const std::string& text) {
  WriteMessage(std::string(program_name) + ": " + text);
}

// Whether the terminal can show the screen: it must be able to put the
// cursor anywhere (glass and hard-copy terminals cannot).
enum class TerminalKind { kUnknown, kCannotDraw, kScreen };

// Loads the terminal's terminfo entry; it stays loaded when the terminal can
// show the screen.
TerminalKind DescribeTerminal(const char* term) {
  int error = 0;
  if (!LoadTerminfo(term, STDOUT_FILENO, error)) {
    // 1: the entry is there, but for a hard-copy terminal.
    return error == 1 ? TerminalKind::kCannotDraw : TerminalKind::kUnknown;
  }
  const bool can_draw = !TerminfoString("cup").empty() && !TerminfoFlag("hc") && !TerminfoFlag("os");
  if (!can_draw) UnloadTerminfo();
  return can_draw ? TerminalKind::kScreen : TerminalKind::kCannotDraw;
}

// The loaded terminfo entry, freed when the run ends.
class LoadedTerminal {
 public:
  LoadedTerminal() = default;
  ~LoadedTerminal() { UnloadTerminfo(); }
  LoadedTerminal(const LoadedTerminal&) = delete;
  LoadedTerminal& operator=(const LoadedTerminal&) = delete;
};

}  // namespace

bool ChooseMonochrome(const char* adapter, const char* no_color, int colours) {
  if (adapter != nullptr && std::strcmp(adapter, "mono") == 0) return true;
  if (no_color != nullptr && no_color[0] != '\0') return true;
  return colours < 8;
}

ColourDepth ChooseDepth(int colours, bool direct) {
  if (colours >= 0x1000000 || (direct && colours >= 8)) return ColourDepth::kDirect;
  if (colours >= 256) return ColourDepth::k256;
  if (colours >= 16) return ColourDepth::kSixteen;
  if (colours >= 8) return ColourDepth::kEight;
  return ColourDepth::kNone;
}

namespace {

// The checks that need no terminal set up yet: both ends a terminal, TERM
// naming one, the speaker choice and the emulated DOS's start. Each failure
// is reported here.
std::optional<SpeakerChoice> CheckBeforeStart(std::string_view program_name, const char* term, const PcConfig& base) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    Fail(program_name, "Standardeingabe und -ausgabe müssen ein Terminal sein.");
    return std::nullopt;
  }
  if (term == nullptr || term[0] == '\0' || std::strcmp(term, "dumb") == 0) {
    Fail(program_name, CannotDraw(term));
    return std::nullopt;
  }
  std::optional<SpeakerChoice> speaker_choice = ParseSpeakerChoice(std::getenv("KORMELDAVINTE_SPEAKER"));
  if (!speaker_choice) {
    Fail(program_name,
         std::string("KORMELDAVINTE_SPEAKER=") + std::getenv("KORMELDAVINTE_SPEAKER") + ": unbekannt, siehe --help.");
    return std::nullopt;
  }
  if (speaker_choice->kind == SpeakerKind::kWav) {
    const std::string why = WavSpeaker::CanWrite(speaker_choice->wav_path);
    if (!why.empty()) {
      Fail(program_name, "KORMELDAVINTE_SPEAKER: " + why);
      return std::nullopt;
    }
  }
  // The emulated DOS too: a start it refuses (a drive setting, a start
  // directory deeper than DOS allows) ends here, before the screen is taken.
  if (const std::string problem = Pc::StartProblem(base); !problem.empty()) {
    Fail(program_name, problem);
    return std::nullopt;
  }
  return speaker_choice;
}

// Whether the terminal can show the full screen; its terminfo entry is
// loaded when it can, the reason reported when it cannot.
bool OpenTerminal(std::string_view program_name, const char* term) {
  switch (DescribeTerminal(term)) {
    case TerminalKind::kUnknown:
      Fail(program_name, std::string("TERM=") + term + " ist unbekannt; z. B. TERM=xterm.");
      return false;
    case TerminalKind::kCannotDraw: Fail(program_name, CannotDraw(term)); return false;
    case TerminalKind::kScreen: break;
  }
  return true;
}

// The terminal's colour count: none where it has no way to set colours.
int TerminalColours() {
  const auto has = [](const char* name) { return !TerminfoString(name).empty(); };
  const bool can_colour = TerminfoNumber("colors") >= 0 && TerminfoNumber("pairs") >= 0 &&
                          ((has("setf") && has("setb")) || (has("setaf") && has("setab")) || has("scp"));
  return can_colour ? TerminfoNumber("colors") : 0;
}

// Whether the terminal takes 24-bit colours beyond what its entry numbers.
bool DirectColour() {
  const char* colorterm = std::getenv("COLORTERM");
  const bool said =
      colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
  return said || TerminfoFlag("RGB") || TerminfoFlag("Tc");
}

// Scripts that read the screen by position may ask for the top-left corner.
bool CentreFrame() {
  const char* position = std::getenv("KORMELDAVINTE_POSITION");
  return position == nullptr || std::strcmp(position, "topleft") != 0;
}

// A terminal of 24 rows shows the screen less one row, unless
// KORMELDAVINTE_ROWS=25 asks for all 25 rows (and so for the size notice).
bool ShortView() {
  const char* rows = std::getenv("KORMELDAVINTE_ROWS");
  return rows == nullptr || std::strcmp(rows, "25") != 0;
}

// Runs the program on a PC built on the backends. Its exit code is returned
// and its report kept, to be shown once the terminal is restored.
int RunProgram(const std::function<void(Pc&)>& program, const PcConfig& config, std::string_view program_name,
               Display& display, KeySource& keys, Speaker& speaker, Clock& clock, std::optional<Pc>& pc,
               std::string& report) {
  // The PC's own start-up (the emulated DOS) can fail too: then there is no
  // frame to show, only the reason.
  try {
    try {
      pc.emplace(display, keys, speaker, clock, config);
    } catch (ProgramExit& e) {
      // A start-up message names the program, as the terminal checks above do.
      e.report = std::string(program_name) + ": " + e.report;
      throw;
    }
    program(*pc);
  } catch (const ProgramExit& e) {
    report = e.report;
    return e.code;
  }
  return 0;
}

// Back to the normal screen once the program has ended.
void LeaveFullScreen(std::optional<Pc>& pc, TerminalDisplay& display, FullScreenMode& screen) {
  if (pc) pc->console.Present();  // the last frame, as the program left it
  display.Release();
  screen.Leave();
}

// What the run leaves on stderr after the full screen is gone: the report,
// the PC's notes and the speaker's own note.
void ReportAfterLeaving(std::string_view program_name, const std::string& report, const std::optional<Pc>& pc,
                        TerminalSpeaker& speaker) {
  if (!report.empty()) WriteMessage(report);
  if (pc) {
    for (const std::string& line : pc->notes.Lines()) WriteMessage(line);
  }
  const std::string speaker_note = speaker.Finish();
  if (!speaker_note.empty()) Fail(program_name, speaker_note);
}

// The keyboard without a terminal: only Ctrl-Break, as SIGINT from outside.
class SignalBreaks : public KeySource {
 public:
  explicit SignalBreaks(TerminalSignals& signals) : signals_(signals) {}
  PcKey WaitKey() override {
    signals_.TakeBreak();
    return PcKey{0, 0, true};
  }
  bool KeyAvailable() override { return signals_.BreakPending(); }
  bool TakeBreak() override { return signals_.TakeBreak(); }
  bool BreakPending() override { return signals_.BreakPending(); }

 private:
  TerminalSignals& signals_;
};

class Unheard : public Speaker {
 public:
  void ToneOn(unsigned, std::uint64_t) override {}
  void ToneOff(std::uint64_t) override {}
};

int RunWithoutTerminal(const std::function<void(Pc&)>& program, const PcConfig& base, const Replay& replay,
                       std::string_view program_name) {
  if (const std::string problem = Pc::StartProblem(base); !problem.empty()) {
    Fail(program_name, problem);
    return 1;
  }
  // No terminal to restore: the signals still end a running command and
  // the program as they do on a terminal.
  TerminalSignals signals(-1);
  SignalBreaks breaks(signals);
  SteadyClock real_time(signals, {});
  ReplayedKeys keys(replay.script, real_time, &breaks, replay.ran_out_report);
  HeadlessDisplay display;
  Unheard speaker;
  VirtualClock clock;
  std::optional<Pc> pc;
  std::string report;
  const int code = RunProgram(program, base, program_name, display, keys, speaker, clock, pc, report);
  if (!report.empty()) WriteMessage(report);
  if (pc) {
    for (const std::string& line : pc->notes.Lines()) WriteMessage(line);
  }
  return code;
}

int RunTerminal(const std::function<void(Pc&)>& program, const PcConfig& base, std::string_view program_name,
                const Replay* replay) {
  const char* term = std::getenv("TERM");
  const std::optional<SpeakerChoice> speaker_choice = CheckBeforeStart(program_name, term, base);
  if (!speaker_choice) return 1;
  // Only the character set comes from the environment: number formatting
  // and the like must not change with the user's language.
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  TerminalSignals signals(STDOUT_FILENO);
  if (!OpenTerminal(program_name, term)) return 1;
  const LoadedTerminal loaded;
  const int colours = TerminalColours();
  const bool mono = ChooseMonochrome(std::getenv("KORMELDAVINTE_ADAPTER"), std::getenv("NO_COLOR"), colours);
  const PaletteCaps palette_caps = PaletteCaps::FromTerminfo();
  const char* palette_choice = std::getenv("KORMELDAVINTE_PALETTE");
  const bool ask_colours = !mono && PaletteWanted(palette_caps, palette_choice);
  FullScreenMode screen(STDOUT_FILENO, signals);
  // The questions go only to terminals that speak ANSI control sequences;
  // their answers are read here, before any key.
  TerminalAnswers answers;
  std::string typed;
  if (SpeaksAnsi())
    answers =
        AskTerminal(STDIN_FILENO, STDOUT_FILENO, StartupQueries(HasAltModes(), ask_colours), kAnswerWaitMs, typed);
  std::vector<int> alt_modes;
  for (int mode : kAltModes)
    if (answers.modes.contains(mode) && answers.modes.at(mode) == 2) alt_modes.push_back(mode);
  screen.SetAltModes(std::move(alt_modes));
  PaletteBytes palette = ask_colours ? ChoosePalette(palette_caps, palette_choice, answers.colours) : PaletteBytes{};
  const ColourDepth depth = mono             ? ColourDepth::kNone
                            : palette.Used() ? ColourDepth::kSixteen
                                             : ChooseDepth(colours, DirectColour());
  TerminalDisplay display(depth, utf8, STDOUT_FILENO, CentreFrame(), ShortView());
  screen.SetRows(display.Rows());
  screen.SetPalette(std::move(palette));

  TerminalKeys* keys_behind_notice = nullptr;  // the keys, once they are there
  const auto service = [&] {
    const bool resumed = signals.TakeResume();
    const bool resized = signals.TakeResize();
    if (!resumed && !resized) return;
    const bool hidden = display.TooSmall();
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != display.Rows() || ws.ws_col != display.Cols())) {
      display.Resize(ws.ws_row, ws.ws_col);
      screen.SetRows(display.Rows());
    } else {
      // Back at the old size (it changed and changed back while the program
      // was busy): the terminal may have cleared or moved cells all the same.
      display.Repaint();
    }
    // Keys typed while the size notice hid the program must not act when it
    // goes, also those not read yet or still waiting for the Esc delay.
    if (hidden && !display.TooSmall() && keys_behind_notice != nullptr) keys_behind_notice->DropTyped();
  };
  SteadyClock clock(signals, service);
  TerminalKeys keys(signals, clock, STDIN_FILENO, service);
  keys_behind_notice = &keys;
  clock.SetTypeAhead(&keys);
  std::optional<ReplayedKeys> replayed;
  if (replay != nullptr) replayed.emplace(replay->script, clock, &keys, replay->ran_out_report);
  // Keys typed while the size notice hides the program must not act unseen.
  keys.SetHold([&] { return display.TooSmall(); });
  keys.Unread(typed);
  if (answers.keyboard_protocol) {
    WriteAll(STDOUT_FILENO, TerminalKeys::kKeyboardProtocolOn);
    screen.SetKeyboardProtocol(true);
  }
  TerminalSpeaker speaker(
      *speaker_choice,
      RemoteSession(std::getenv("SSH_CONNECTION"), std::getenv("SSH_TTY"), std::getenv("PULSE_SERVER")),
      std::string(program_name));
  PcConfig config = base;
  config.monochrome = mono;
  std::optional<Pc> pc;
  std::string report;
  const int code = RunProgram(program, config, program_name, display,
                              replayed ? static_cast<KeySource&>(*replayed) : keys, speaker, clock, pc, report);
  LeaveFullScreen(pc, display, screen);
  ReportAfterLeaving(program_name, report, pc, speaker);
  return code;
}

}  // namespace

int RunOnTerminal(const std::function<void(Pc&)>& program, const PcConfig& base, std::string_view program_name) {
  return RunTerminal(program, base, program_name, nullptr);
}

int RunReplayed(const std::function<void(Pc&)>& program, const PcConfig& base, const Replay& replay,
                std::string_view program_name) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return RunTerminal(program, base, program_name, &replay);
  return RunWithoutTerminal(program, base, replay, program_name);
}

}  // namespace kdv
