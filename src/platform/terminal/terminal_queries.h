#pragma once
// The questions the program asks the terminal when it takes it, and the
// answers: whether it has the kitty keyboard protocol, how its Alt key is
// set (xterm's modes 1036 and 1039, asked with DECRQM), the colours of its
// palette entries 0-15 (OSC 4 with "?"). The device attributes request (DA1)
// goes last: every terminal that speaks ANSI control sequences answers it,
// and answers in order, so its answer ends the wait at once. The answers are
// read here, before the keys are: what else comes meanwhile is typed keys.
#include <array>
#include <map>
#include <string>
#include <string_view>

namespace kdv {

// xterm's modes that make Alt send Esc before the key: metaSendsEscape and
// altSendsEscape.
inline constexpr int kAltModes[] = {1036, 1039};
// How long a terminal that answers nothing holds the start.
inline constexpr unsigned kAnswerWaitMs = 200;

struct TerminalAnswers {
  bool device_attributes = false;  // DA1 came: every answer before it has too
  bool keyboard_protocol = false;  // "ESC [ ? flags u"
  // DECRPM "ESC [ ? mode ; state $ y": 0 unknown, 1 set, 2 reset, 3 always
  // set, 4 always reset.
  std::map<int, int> modes;
  // OSC 4 "ESC ] 4 ; entry ; value": the colour value (e.g. "rgb:ffff/0000/0000")
  // of entries 0-15, empty where none came.
  std::array<std::string, 16> colours;
  bool AllColours() const;
};

// Splits what the terminal sends into the answers above and the rest.
class AnswerScanner {
 public:
  void Feed(std::string_view bytes);
  const TerminalAnswers& Answers() const { return answers_; }
  // The bytes that were no answer, in order (an unfinished sequence at the
  // end too, when `all`).
  std::string TakeOther(bool all);

 private:
  void Finish();  // the sequence in seq_ is complete
  TerminalAnswers answers_;
  std::string seq_;  // an escape sequence read so far
  std::string other_;
};

// Whether the current terminal speaks ANSI control sequences (its cursor
// address is one): only such terminals are asked anything.
bool SpeaksAnsi();
// Whether it is of xterm's family, whose Alt modes are asked (its meta
// mode is xterm's, 1034).
bool HasAltModes();

// The query string: the kitty protocol's question, DECRQM for each mode, OSC
// 4 for entries 0-15 where colours is set, then DA1.
std::string StartupQueries(bool modes, bool colours);

// Writes queries to out_fd and reads in_fd (a terminal in the program's
// modes) until the device attributes come or timeout_ms pass. typed gets
// the bytes that were no answer.
TerminalAnswers AskTerminal(int in_fd, int out_fd, const std::string& queries, unsigned timeout_ms, std::string& typed);

}  // namespace kdv
