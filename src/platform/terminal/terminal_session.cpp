#include "platform/terminal/terminal_session.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/terminal/steady_clock.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_palette.h"
#include "platform/terminal/terminal_signals.h"
#include "platform/terminal/terminal_speaker.h"
#include "platform/terminal/terminfo.h"

namespace kdv {
namespace {

constexpr const char* kCannotDraw = "TERM nennt kein bildschirmfähiges Terminal.";

void Fail(std::string_view program_name, const std::string& text) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program_name.size()), program_name.data(), text.c_str());
}

// Terminal capability strings, empty when the terminal lacks them.
std::string Caps(std::initializer_list<const char*> names) {
  std::string out;
  for (const char* name : names) out += TerminfoString(name);
  return out;
}

// What an abnormal end or a suspend writes to leave the full screen: normal
// colours, the whole screen scrolling again (the display may have left a
// scroll region set), the cursor, the keypad and the normal screen.
std::string LeaveSequence(int rows) {
  std::string out = Caps({"sgr0"});
  const std::string csr = TerminfoString("csr");
  if (!csr.empty()) out += tiparm(csr.c_str(), 0, rows - 1);
  return out + Caps({"cnorm", "rmkx", "rmcup"});
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

SCREEN* NewScreen() {
  // TerminalDisplay writes everything on screen itself and asks the terminal
  // for its size; ncurses' copies of the screen stay unused. ncurses takes
  // its screen size from LINES and COLUMNS where they are set: one cell keeps
  // it from allocating and filling three copies of the whole terminal.
  ScopedEnv one_line("LINES", "1");
  ScopedEnv one_column("COLUMNS", "1");
  return newterm(nullptr, stdout, stdin);
}

// Leaves the full-screen mode once, whichever way the run ends.
class ScreenGuard {
 public:
  explicit ScreenGuard(SCREEN* screen) : screen_(screen) {}
  ~ScreenGuard() { Leave(); }
  void Leave() {
    if (screen_ == nullptr) return;
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
  }

 private:
  SCREEN* screen_;
};

// Whether the terminal can show the screen: it must be able to put the
// cursor anywhere (glass and hard-copy terminals cannot).
enum class TerminalKind { kUnknown, kCannotDraw, kScreen };

TerminalKind DescribeTerminal(const char* term) {
  int error = 0;
  TERMINAL* saved = cur_term;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    // 1: the entry is there, but for a hard-copy terminal.
    return error == 1 ? TerminalKind::kCannotDraw : TerminalKind::kUnknown;
  }
  const bool can_draw = !TerminfoString("cup").empty() && tigetflag("hc") <= 0 && tigetflag("os") <= 0;
  del_curterm(cur_term);
  set_curterm(saved);
  return can_draw ? TerminalKind::kScreen : TerminalKind::kCannotDraw;
}

}  // namespace

bool ChooseMonochrome(const char* adapter, const char* no_color, int colours) {
  if (adapter != nullptr && std::strcmp(adapter, "mono") == 0) return true;
  if (no_color != nullptr && no_color[0] != '\0') return true;
  return colours < 8;
}

ColourDepth ChooseDepth(int colours) {
  if (colours >= 0x1000000) return ColourDepth::kDirect;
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
    Fail(program_name, kCannotDraw);
    return std::nullopt;
  }
  std::optional<SpeakerChoice> speaker_choice = ParseSpeakerChoice(std::getenv("KORMELDAVINTE_SPEAKER"));
  if (!speaker_choice) {
    Fail(program_name, std::string("KORMELDAVINTE_SPEAKER=\"") + std::getenv("KORMELDAVINTE_SPEAKER") +
                           "\" ist unbekannt (auto, bell, audio, wav:DATEI oder off).");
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

// The ncurses screen for a terminal that can show the full screen, or null
// (with the reason reported) for one that cannot.
SCREEN* OpenScreen(std::string_view program_name, const char* term) {
  switch (DescribeTerminal(term)) {
    case TerminalKind::kUnknown:
      Fail(program_name, std::string("das Terminal \"") + term + "\" ist unbekannt.");
      return nullptr;
    case TerminalKind::kCannotDraw: Fail(program_name, kCannotDraw); return nullptr;
    case TerminalKind::kScreen: break;
  }
  SCREEN* screen = NewScreen();
  if (screen == nullptr) Fail(program_name, std::string("das Terminal \"") + term + "\" ist unbekannt.");
  return screen;
}

// Whether the screen is monochrome; colours are started on the terminal
// when it is not.
bool StartColours() {
  // COLORS is known only after start_color(); ask terminfo first.
  const int colours = has_colors() ? tigetnum("colors") : 0;
  const bool mono = ChooseMonochrome(std::getenv("KORMELDAVINTE_ADAPTER"), std::getenv("NO_COLOR"), colours);
  if (!mono) start_color();
  return mono;
}

// Scripts that read the screen by position may ask for the top-left corner.
bool CentreFrame() {
  const char* position = std::getenv("KORMELDAVINTE_POSITION");
  return position == nullptr || std::strcmp(position, "topleft") != 0;
}

// Runs the program on a PC built on the backends. Its exit code is returned
// and its report kept, to be shown once the terminal is restored.
int RunProgram(const std::function<void(Pc&)>& program, const PcConfig& config, std::string_view program_name,
               TerminalDisplay& display, TerminalKeys& keys, TerminalSpeaker& speaker, SteadyClock& clock,
               std::optional<Pc>& pc, std::string& report) {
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
void LeaveFullScreen(std::optional<Pc>& pc, TerminalSignals& signals, bool keyboard_protocol, TerminalDisplay& display,
                     TerminalPalette& palette, ScreenGuard& guard) {
  if (pc) pc->console.Present();  // the last frame, as the program left it
  // From here on a suspend or a signal must not enter the full screen again.
  signals.SetEnterSequence("");
  signals.SetLeaveSequence("");
  if (keyboard_protocol) {
    const char* off = TerminalKeys::kKeyboardProtocolOff;
    [[maybe_unused]] const ssize_t n = write(STDOUT_FILENO, off, std::strlen(off));
  }
  display.Release();
  palette.GiveBack();
  guard.Leave();
}

// What the run leaves on stderr after the full screen is gone: the report,
// the PC's notes and the speaker's own note.
void ReportAfterLeaving(std::string_view program_name, const std::string& report, const std::optional<Pc>& pc,
                        TerminalSpeaker& speaker) {
  if (!report.empty()) std::fprintf(stderr, "%s\n", report.c_str());
  if (pc) {
    for (const std::string& line : pc->notes.Lines()) std::fprintf(stderr, "%s\n", line.c_str());
  }
  const std::string speaker_note = speaker.Finish();
  if (!speaker_note.empty()) Fail(program_name, speaker_note);
}

}  // namespace

int RunOnTerminal(const std::function<void(Pc&)>& program, const PcConfig& base, std::string_view program_name) {
  const char* term = std::getenv("TERM");
  const std::optional<SpeakerChoice> speaker_choice = CheckBeforeStart(program_name, term, base);
  if (!speaker_choice) return 1;
  // Only the character set comes from the environment: number formatting
  // and the like must not change with the user's language.
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  TerminalSignals signals(STDOUT_FILENO);
  use_extended_names(TRUE);
  SCREEN* screen = OpenScreen(program_name, term);
  if (screen == nullptr) return 1;
  ScreenGuard guard(screen);
  signals.SetEnterSequence(Caps({"smcup", "smkx", "enacs"}));

  const bool mono = StartColours();
  TerminalPalette palette(
      mono ? PaletteBytes{} : ChoosePalette(PaletteCaps::FromTerminfo(), std::getenv("KORMELDAVINTE_PALETTE")),
      STDOUT_FILENO);
  const ColourDepth depth = mono ? ColourDepth::kNone : palette.Used() ? ColourDepth::kSixteen : ChooseDepth(COLORS);
  TerminalDisplay display(depth, utf8, STDOUT_FILENO, CentreFrame());
  palette.Take();
  bool keyboard_protocol = false;
  const auto enter = [&] {
    return Caps({"smcup", "smkx", "enacs"}) + palette.Load() +
           (keyboard_protocol ? TerminalKeys::kKeyboardProtocolOn : "");
  };
  const auto leave = [&] {
    return std::string(keyboard_protocol ? TerminalKeys::kKeyboardProtocolOff : "") + palette.Restore() +
           LeaveSequence(display.Rows());
  };
  signals.SetEnterSequence(enter());
  signals.SetLeaveSequence(leave());

  const auto service = [&] {
    const bool resumed = signals.TakeResume();
    const bool resized = signals.TakeResize();
    if (!resumed && !resized) return;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != display.Rows() || ws.ws_col != display.Cols())) {
      display.Resize(ws.ws_row, ws.ws_col);
      signals.SetLeaveSequence(leave());
    } else {
      // Back at the old size (it changed and changed back while the program
      // was busy): the terminal may have cleared or moved cells all the same.
      display.Repaint();
    }
  };
  SteadyClock clock(signals, service);
  TerminalKeys keys(signals, clock, STDIN_FILENO, service);
  clock.SetTypeAhead(&keys);
  // Keys typed while the size notice hides the program must not act unseen.
  keys.SetHold([&] { return display.TooSmall(); });
  keyboard_protocol = keys.UseKeyboardProtocol(STDOUT_FILENO);
  if (keyboard_protocol) {
    signals.SetEnterSequence(enter());
    signals.SetLeaveSequence(leave());
  }
  TerminalSpeaker speaker(
      *speaker_choice,
      RemoteSession(std::getenv("SSH_CONNECTION"), std::getenv("SSH_TTY"), std::getenv("PULSE_SERVER")),
      std::string(program_name));
  PcConfig config = base;
  config.monochrome = mono;
  std::optional<Pc> pc;
  std::string report;
  const int code = RunProgram(program, config, program_name, display, keys, speaker, clock, pc, report);
  LeaveFullScreen(pc, signals, keyboard_protocol, display, palette, guard);
  ReportAfterLeaving(program_name, report, pc, speaker);
  return code;
}

}  // namespace kdv
