// The interpreter's commands as a user types them, on the headless
// interpreter: a DOS on temporary drives and the interpreter in this
// process, with scripted answers. Every expected value is what MS-DOS 5/6
// does (in our German words); the comment on a case names the rule.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "interpreter/interpreter.h"
#include "platform/base/cp437.h"
#include "platform/msdos/dos.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

using test::Exists;
using test::ReadFile;

// 2027-01-04 00:30:05 local time, a Monday.
std::time_t FixedNow() {
  std::tm tm{};
  tm.tm_year = 127;
  tm.tm_mon = 0;
  tm.tm_mday = 4;
  tm.tm_hour = 0;
  tm.tm_min = 30;
  tm.tm_sec = 5;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// C:\W holds A.TXT (5 bytes), B.TXT (7), Z.BIN (2), the empty directory E
// and the directory S with IN.TXT; it is the current directory.
struct Headless {
  explicit Headless(Environment extra = {}) {
    c.Mkdir("W/E");
    c.Write("W/S/IN.TXT", "in\r\n");
    c.Write("W/A.TXT", "aaa\r\n");
    c.Write("W/B.TXT", "bbbbb\r\n");
    c.Write("W/Z.BIN", "zz");
    Environment env = {{"KORMELDAVINTE_DRIVE_C", c.path()}};
    for (const auto& [k, v] : extra) env[k] = v;
    const std::string problem = dos.Start(env, c / "W");
    if (!problem.empty()) ADD_FAILURE() << problem;
    shell = std::make_unique<CommandInterpreter>(
        dos, [this](std::string_view bytes) { raw.append(bytes); },
        [this](std::string& line) {
          if (answers.empty()) return false;
          line = answers.front();
          answers.pop_front();
          return true;
        });
    shell->SetClock(FixedNow);
  }
  // Runs one line with `input` as the lines typed; the output in UTF-8.
  int Run(const std::string& line, const std::string& input = "") {
    answers.clear();
    std::size_t start = 0;
    while (start < input.size()) {
      const std::size_t lf = input.find('\n', start);
      answers.push_back(input.substr(start, lf - start));
      start = lf == std::string::npos ? input.size() : lf + 1;
    }
    raw.clear();
    const int rc = shell->Run(Utf8ToCp437(line));
    out.clear();
    for (char ch : raw) out += ch == '\r' || ch == '\n' ? std::string(1, ch) : Cp437ToUtf8(std::string_view(&ch, 1));
    return rc;
  }
  std::string File(const std::string& rel) const { return ReadFile(c / ("W/" + rel)); }
  test::TempDir c;
  Dos dos;
  std::unique_ptr<CommandInterpreter> shell;
  std::deque<std::string> answers;
  std::string raw, out;
};

// One command line, its exit code, texts that must appear in this order,
// and texts that must not appear.
struct Case {
  const char* line;
  int exit_code;
  std::vector<std::string> says;
  std::vector<std::string> lacks = {};
  const char* input = "";
};

void RunCases(const std::vector<Case>& cases, const Environment& env = {}) {
  for (const Case& k : cases) {
    Headless h(env);
    EXPECT_EQ(h.Run(k.line, k.input), k.exit_code) << k.line << "\n" << h.out;
    std::size_t at = 0;
    for (const std::string& text : k.says) {
      const std::size_t found = h.out.find(text, at);
      EXPECT_NE(found, std::string::npos) << k.line << ": no \"" << text << "\" (in order) in\n" << h.out;
      if (found != std::string::npos) at = found + text.size();
    }
    for (const std::string& text : k.lacks)
      EXPECT_EQ(h.out.find(text), std::string::npos) << k.line << ": \"" << text << "\" in\n" << h.out;
  }
}

const std::string kDot = ".            <VERZ>";
const std::string kDotDot = "..           <VERZ>";

TEST(PromptCommands, DirListsDotEntriesOfASubdirectory) {
  RunCases({
      // "." and ".." are entries of every subdirectory and match a pattern
      // like any name (their 8.3 forms are "." and ".." padded with blanks).
      {"DIR S\\*.*", 0, {" Verzeichnis von C:\\W\\S", kDot, kDotDot, "IN       TXT", "3 Datei(en)"}},
      {"DIR S", 0, {kDot, kDotDot, "IN       TXT", "3 Datei(en)"}},
      {"DIR E", 0, {kDot, kDotDot, "2 Datei(en)"}},
      {"DIR E\\*", 0, {kDot, kDotDot, "2 Datei(en)"}},
      {"DIR S\\?", 0, {kDot, "1 Datei(en)"}, {kDotDot}},  // "?" is one character and seven blanks
      {"DIR S\\*.TXT", 0, {"IN       TXT", "1 Datei(en)"}, {kDot}},
      {"DIR E\\*.TXT", 1, {" Verzeichnis von C:\\W\\E", "Datei nicht gefunden"}},
      // A root has no dot entries.
      {"DIR C:\\", 0, {"W            <VERZ>", "1 Datei(en)"}, {kDot}},
      {"DIR C:\\*.*", 0, {"1 Datei(en)"}, {kDot}},
      // The header: a blank line, the volume, the directory, a blank line.
      {"DIR", 0, {"\r\n Datenträger in Laufwerk C hat keine Bezeichnung\r\n Verzeichnis von C:\\W\r\n\r\n", kDot}},
  });
}

TEST(PromptCommands, DirSwitches) {
  RunCases({
      // A switch is never a path, with or without a blank before it.
      {"DIR /W",
       0,
       {"[.]            [..]           A.TXT          B.TXT          [E]\r\n[S]            Z.BIN\r\n", "7 Datei(en)"}},
      {"DIR/W", 0, {"[.]            [..]"}},
      {"DIR *.TXT/W", 0, {"A.TXT          B.TXT\r\n", "2 Datei(en)"}},
      // /B: names only, no header, no totals, no dot entries.
      {"DIR /B", 0, {"A.TXT\r\nB.TXT\r\n"}, {"Datenträger", "Datei(en)", ".\r\n"}},
      {"DIR /B /S", 0, {"C:\\W\\A.TXT\r\n", "C:\\W\\S\\IN.TXT\r\n"}, {"Datei(en)"}},
      {"DIR /L /B *.TXT", 0, {"a.txt\r\nb.txt\r\n"}},
      {"DIR /L *.TXT", 0, {"a        txt          5"}},
      // /A: attributes; D directories, A files to archive, '-' refuses one.
      {"DIR /A:D /B", 0, {"E\r\nS\r\n"}, {"A.TXT"}},
      {"DIR /AD", 0, {kDot, kDotDot, "E            <VERZ>", "4 Datei(en)"}, {"A        TXT"}},
      {"DIR /A-D /B", 0, {"A.TXT\r\n"}, {"E\r\n", "S\r\n"}},
      {"DIR /AA /B", 0, {"A.TXT\r\nB.TXT\r\nZ.BIN\r\n"}, {"E\r\n"}},
      {"DIR /AH", 1, {"Datei nicht gefunden"}},  // nothing is hidden
      {"DIR /A", 0, {kDot, "Z        BIN"}},
      // /O: N name, E extension, S size, G directories first, '-' reverses.
      {"DIR /ON /B", 0, {"A.TXT\r\nB.TXT\r\nE\r\nS\r\nZ.BIN\r\n"}},
      {"DIR /O-N /B", 0, {"Z.BIN\r\nS\r\nE\r\nB.TXT\r\nA.TXT\r\n"}},
      {"DIR /O /B", 0, {"E\r\nS\r\nA.TXT\r\nB.TXT\r\nZ.BIN\r\n"}},  // /O alone is /OGN
      {"DIR /OGE /B", 0, {"E\r\nS\r\nZ.BIN\r\nA.TXT\r\nB.TXT\r\n"}},
      {"DIR /O:-S /A-D /B", 0, {"B.TXT\r\nA.TXT\r\nZ.BIN\r\n"}},
      // /S: every subdirectory with matches, then the totals.
      {"DIR /S",
       0,
       {" Verzeichnis von C:\\W\r\n", "7 Datei(en)", " Verzeichnis von C:\\W\\E\r\n", "2 Datei(en)",
        " Verzeichnis von C:\\W\\S\r\n", "IN       TXT", "3 Datei(en)", "Anzahl der angezeigten Dateien:\r\n",
        "12 Datei(en)", "Bytes frei"}},
      {"DIR *.TXT /S", 0, {"C:\\W\r\n", "2 Datei(en)", "C:\\W\\S\r\n", "1 Datei(en)", "3 Datei(en)"}, {"C:\\W\\E"}},
      // /-X switches a switch off again.
      {"DIR /B /-B", 0, {"Datenträger"}},
      // Errors.
      {"DIR /X", 1, {"Ungültiger Schalter - /X"}},
      {"DIR /AQ", 1, {"Ungültiger Parameter"}},
      {"DIR /O:Q", 1, {"Ungültiger Parameter"}},
      {"DIR A.TXT B.TXT", 1, {"Zu viele Parameter - B.TXT\r\n"}},  // the first one too many named
      {"DIR FEHLT\\*.*", 1, {"Pfad nicht gefunden"}},
  });
}

TEST(PromptCommands, DircmdPresetsTheSwitches) {
  RunCases({{"DIR", 0, {"A.TXT\r\n"}, {"Datenträger"}}, {"DIR /-B", 0, {"Datenträger"}}}, {{"DIRCMD", "/B"}});
  RunCases({{"DIR", 1, {"Ungültiger Schalter - /Q"}}}, {{"DIRCMD", "/Q"}});
  // A name in DIRCMD is taken as a typed one (MS-DOS knowledge base Q72487:
  // "\O\L" looks for the path, "O;L" is "Too many parameters - L" in the
  // environment variable).
  RunCases({{"DIR", 1, {"Pfad nicht gefunden"}}}, {{"DIRCMD", "\\O\\L"}});
  RunCases({{"DIR", 1, {"Zu viele Parameter - L\r\n(Fehler in der Umgebungsvariablen)\r\n"}}}, {{"DIRCMD", "O;L"}});
  RunCases({{"DIR", 0, {"A.TXT\r\n"}, {"B.TXT"}}, {"DIR B.TXT", 1, {"Zu viele Parameter - B.TXT"}}},
           {{"DIRCMD", "A.TXT /B"}});
}

TEST(PromptCommands, DirPausesAfterEachScreen) {
  Headless h;
  for (int i = 0; i < 40; ++i) h.c.Write("W/S/F" + std::to_string(i) + ".TXT", "f");
  // 23 lines, the pause, a key, then the next screen.
  EXPECT_EQ(h.Run("DIR S /P", "\n\n"), 0);
  const std::string pause = "Weiter mit beliebiger Taste . . .\r\n(Fortsetzung von C:\\W\\S)\r\n";
  const std::size_t first = h.out.find(pause);
  ASSERT_NE(first, std::string::npos) << h.out;
  EXPECT_EQ(std::count(h.out.begin(), h.out.begin() + static_cast<long>(first), '\n'), 23);
  EXPECT_NE(h.out.find(pause, first + 1), std::string::npos) << h.out;  // 45 lines: two pauses
  EXPECT_NE(h.out.find("Bytes frei"), std::string::npos);
  EXPECT_TRUE(h.answers.empty());  // a key was taken at each pause
  EXPECT_EQ(h.Run("DIR S"), 0);
  EXPECT_EQ(h.out.find("Weiter"), std::string::npos);
}

TEST(PromptCommands, VolRemVerifyBreak) {
  RunCases({
      {"VOL", 0, {"\r\n Datenträger in Laufwerk C hat keine Bezeichnung\r\n"}},
      {"VOL C:", 0, {" Datenträger in Laufwerk C hat keine Bezeichnung"}},
      {"vol c:", 0, {"Laufwerk C"}},
      {"VOL Q:", 1, {"Ungültige Laufwerksangabe"}},
      {"VOL C", 1, {"Ungültige Laufwerksangabe"}},
      {"REM DEL *.*", 0, {}},
      {"VERIFY", 0, {"VERIFY ist ausgeschaltet"}},
      {"VERIFY JA", 1, {"ON oder OFF angeben"}},
      {"BREAK", 0, {"BREAK ist ausgeschaltet"}},
      {"BREAK AN", 1, {"ON oder OFF angeben"}},
  });
  Headless h;
  EXPECT_EQ(h.Run("REM DEL *.*"), 0);
  EXPECT_EQ(h.out, "");
  EXPECT_TRUE(Exists(h.c / "W/A.TXT"));
  EXPECT_EQ(h.Run("VERIFY ON"), 0);
  EXPECT_EQ(h.Run("VERIFY"), 0);
  EXPECT_EQ(h.out, "VERIFY ist eingeschaltet\r\n");
  EXPECT_EQ(h.Run("break on"), 0);
  EXPECT_EQ(h.Run("BREAK"), 0);
  EXPECT_EQ(h.out, "BREAK ist eingeschaltet\r\n");
  EXPECT_EQ(h.Run("BREAK OFF"), 0);
  EXPECT_EQ(h.Run("BREAK"), 0);
  EXPECT_EQ(h.out, "BREAK ist ausgeschaltet\r\n");
}

TEST(PromptCommands, SetPathAndPromptChangeTheInterpretersOwnEnvironment) {
  Headless h(Environment{{"PATH", ""}});
  EXPECT_EQ(h.Run("SET name=Wert mit Blanks"), 0);  // the name upper-cased, the value as typed
  EXPECT_EQ(h.Run("SET"), 0);
  EXPECT_NE(h.out.find("NAME=Wert mit Blanks\r\n"), std::string::npos) << h.out;
  EXPECT_EQ(h.dos.GetEnv("NAME"), "Wert mit Blanks");
  EXPECT_EQ(h.Run("SET NAME="), 0);  // an empty value removes it
  EXPECT_EQ(h.Run("SET"), 0);
  EXPECT_EQ(h.out.find("NAME="), std::string::npos);
  EXPECT_EQ(h.Run("SET NAME"), 1);
  EXPECT_EQ(h.out, "Syntaxfehler\r\n");
  EXPECT_EQ(h.Run("SET =X"), 1);
  // A second "=" cannot be part of a value: a syntax error, the old value
  // kept (MS-DOS knowledge base Q35937, "set EXRC=TABS=4").
  EXPECT_EQ(h.Run("SET EXRC=alt"), 0);
  EXPECT_EQ(h.Run("SET EXRC=TABS=4"), 1);
  EXPECT_EQ(h.out, "Syntaxfehler\r\n");
  EXPECT_EQ(h.dos.GetEnv("EXRC"), "alt");

  EXPECT_EQ(h.Run("PATH"), 0);
  EXPECT_EQ(h.out, "Kein Pfad\r\n");
  EXPECT_EQ(h.Run("PATH c:\\dos;c:\\util"), 0);  // upper-cased, as DOS stores it
  EXPECT_EQ(h.Run("PATH"), 0);
  EXPECT_EQ(h.out, "PATH=C:\\DOS;C:\\UTIL\r\n");
  EXPECT_EQ(h.Run("PATH=C:\\BIN"), 0);
  EXPECT_EQ(h.dos.GetEnv("PATH"), "C:\\BIN");
  EXPECT_EQ(h.Run("PATH ;"), 0);
  EXPECT_EQ(h.Run("PATH"), 0);
  EXPECT_EQ(h.out, "Kein Pfad\r\n");

  EXPECT_EQ(h.shell->Prompt(), "C:\\W>");  // $P$G when PROMPT is unset
  EXPECT_EQ(h.Run("PROMPT $N$G"), 0);
  EXPECT_EQ(h.shell->Prompt(), "C>");
  EXPECT_EQ(h.Run("PROMPT [$p]$_$q$$$l$b$x"), 0);  // an unknown code shows nothing
  EXPECT_EQ(h.shell->Prompt(), "[C:\\W]\r\n=$<|");
  EXPECT_EQ(h.Run("PROMPT $D $T$G"), 0);
  EXPECT_EQ(h.shell->Prompt(), "Mo 04.01.2027 0:30:05,00>");
  EXPECT_EQ(h.Run("PROMPT"), 0);
  EXPECT_EQ(h.shell->Prompt(), "C:\\W>");
}

TEST(PromptCommands, DateAndTimeShowAndNeverSetTheHostClock) {
  RunCases({
      {"DATE", 0, {"Heutiges Datum: Mo 04.01.2027\r\nNeues Datum eingeben (TT.MM.JJ): "}},  // no answer: unchanged
      {"DATE", 0, {"Neues Datum eingeben (TT.MM.JJ): "}, {"Uhr des Rechners"}, "\n"},
      {"DATE",
       1,
       {"Ungültiges Datum\r\nNeues Datum eingeben", "Die Uhr des Rechners wird nicht umgestellt"},
       {},
       "31.02.93\n29.02.96\n"},
      {"DATE 4.1.27", 1, {"Die Uhr des Rechners wird nicht umgestellt"}, {"Heutiges Datum"}},
      {"DATE 1-13-93", 0, {"Ungültiges Datum"}},
      {"DATE 29.2.2100", 0, {"Ungültiges Datum"}},  // past 2099
      {"TIME", 0, {"Aktuelle Uhrzeit: 0:30:05,00\r\nNeue Uhrzeit eingeben: "}},
      {"TIME 25:00", 0, {"Ungültige Uhrzeit\r\nNeue Uhrzeit eingeben: "}},
      {"TIME 12:30", 1, {"Die Uhr des Rechners wird nicht umgestellt"}},
      {"TIME", 1, {"Ungültige Uhrzeit", "nicht umgestellt"}, {}, "12:60\n23:59:59,99\n"},
  });
}

TEST(PromptCommands, HelpOnEveryCommandRunsNothing) {
  const char* names[] = {"MD",  "MKDIR", "CD",   "CHDIR",  "RD",   "RMDIR", "COPY",   "DIR",  "TYPE",
                         "DEL", "ERASE", "REN",  "RENAME", "ECHO", "VER",   "EXIT",   "CLS",  "VOL",
                         "REM", "SET",   "PATH", "PROMPT", "DATE", "TIME",  "VERIFY", "BREAK"};
  for (const char* name : names) {
    Headless h;
    EXPECT_EQ(h.Run(std::string(name) + " NEU /?"), 0) << name;
    const bool usage = h.out.find("\r\n" + std::string(name) + " ") != std::string::npos ||
                       h.out.find("\r\n" + std::string(name) + "\r\n") != std::string::npos;
    EXPECT_TRUE(usage) << name << ": no usage in\n" << h.out;
    EXPECT_FALSE(h.shell->ExitRequested()) << name;
  }
  Headless h;
  EXPECT_EQ(h.Run("DEL *.* /?"), 0);
  EXPECT_EQ(h.Run("MD NEU /?"), 0);
  EXPECT_EQ(h.Run("COPY A.TXT NEU /?"), 0);
  EXPECT_TRUE(Exists(h.c / "W/A.TXT"));
  EXPECT_FALSE(Exists(h.c / "W/NEU"));
  EXPECT_EQ(h.Run("DIR/?"), 0);
  EXPECT_NE(h.out.find("/O"), std::string::npos);
}

TEST(PromptCommands, CommaSemicolonAndEqualsSeparateArguments) {
  Headless h;
  // The separators may follow the command name directly.
  for (const char* line : {"COPY A.TXT;X1.TXT", "COPY A.TXT,X2.TXT", "COPY A.TXT=X3.TXT", "COPY;A.TXT X4.TXT"})
    EXPECT_EQ(h.Run(line), 0) << line << h.out;
  for (const char* name : {"X1.TXT", "X2.TXT", "X3.TXT", "X4.TXT"}) EXPECT_EQ(h.File(name), "aaa\r\n") << name;
  EXPECT_EQ(h.Run("ECHO,hallo"), 0);
  EXPECT_EQ(h.out, "hallo\r\n");
  EXPECT_EQ(h.Run("ECHO;hallo"), 0);
  EXPECT_EQ(h.out, "hallo\r\n");
  EXPECT_EQ(h.Run("CD;"), 0);
  EXPECT_EQ(h.out, "C:\\W\r\n");
  EXPECT_EQ(h.Run("MD,NEU"), 0);
  EXPECT_EQ(h.Run("CD=NEU"), 0);
  EXPECT_EQ(h.dos.CurrentDirectory(0), "C:\\W\\NEU");
  EXPECT_EQ(h.Run("CD;.."), 0);
  EXPECT_EQ(h.Run("RD;NEU"), 0);
  EXPECT_FALSE(Exists(h.c / "W/NEU"));
  EXPECT_EQ(h.Run("TYPE,A.TXT"), 0);
  EXPECT_EQ(h.out, "aaa\r\n");
  EXPECT_EQ(h.Run("DIR;S"), 0);
  EXPECT_NE(h.out.find("IN       TXT"), std::string::npos);
  EXPECT_EQ(h.Run("REN A.TXT,C.TXT"), 0);
  EXPECT_EQ(h.Run("DEL;C.TXT"), 0);
  EXPECT_FALSE(Exists(h.c / "W/C.TXT"));
  EXPECT_EQ(h.Run("MD A;B"), 1);  // two names: MD takes one
  EXPECT_FALSE(Exists(h.c / "W/B"));
}

TEST(PromptCommands, RedirectionToFilesAndDevices) {
  Headless h;
  EXPECT_EQ(h.Run("ECHO hallo > X.TXT"), 0);
  EXPECT_EQ(h.out, "");
  EXPECT_EQ(h.File("X.TXT"), "hallo\r\n");
  EXPECT_EQ(h.Run("ECHO zwei>>X.TXT"), 0);
  EXPECT_EQ(h.File("X.TXT"), "hallo\r\nzwei\r\n");
  EXPECT_EQ(h.Run(">X.TXT ECHO neu"), 0);  // anywhere on the line
  EXPECT_EQ(h.File("X.TXT"), "neu\r\n");
  EXPECT_EQ(h.Run("TYPE A.TXT >> S\\NEU.TXT"), 0);  // >> makes a missing file
  EXPECT_EQ(h.File("S/NEU.TXT"), "aaa\r\n");
  // >> writes over the Ctrl-Z that ended the file.
  h.c.Write("W/Z.TXT", "alt\r\n\x1a");
  EXPECT_EQ(h.Run("ECHO neu >> Z.TXT"), 0);
  EXPECT_EQ(h.File("Z.TXT"), "alt\r\nneu\r\n");
  // A listing into a file; the screen gets nothing.
  EXPECT_EQ(h.Run("DIR /B > L.TXT"), 0);
  EXPECT_EQ(h.out, "");
  EXPECT_EQ(h.File("L.TXT").substr(0, 14), "A.TXT\r\nB.TXT\r\n");
  // An error message of the command goes where its output goes.
  EXPECT_EQ(h.Run("TYPE FEHLT.TXT > F.TXT"), 1);
  EXPECT_EQ(h.File("F.TXT"), "Datei nicht gefunden\r\n");
  // Devices.
  EXPECT_EQ(h.Run("DIR > NUL"), 0);
  EXPECT_EQ(h.out, "");
  EXPECT_EQ(h.Run("ECHO sichtbar > CON"), 0);
  EXPECT_EQ(h.out, "sichtbar\r\n");
  EXPECT_EQ(h.Run("ECHO x > COM3"), 1);
  EXPECT_EQ(h.out, "Gerät nicht bereit\r\n");
  // Input from a file answers the questions.
  h.c.Write("W/JA.TXT", "J\r\n");
  EXPECT_EQ(h.Run("TYPE CON < A.TXT"), 0);
  EXPECT_EQ(h.out, "aaa\r\n");
  EXPECT_EQ(h.Run("DEL S\\*.* < JA.TXT"), 0);
  EXPECT_FALSE(Exists(h.c / "W/S/IN.TXT"));
  EXPECT_EQ(h.Run("DEL *.* < NUL"), 0);  // no answer: nothing deleted
  EXPECT_TRUE(Exists(h.c / "W/A.TXT"));

  // Errors: the command does not run.
  RunCases({
      {"ECHO x > FEHLT\\X.TXT", 1, {"Fehler beim Anlegen der Datei"}, {"x\r\n"}},
      {"ECHO x > *.TXT", 1, {"Fehler beim Anlegen der Datei"}},
      {"ECHO x > E", 1, {"Fehler beim Anlegen der Datei"}},  // a directory
      {"ECHO x >", 1, {"Syntaxfehler"}},
      {"ECHO x <", 1, {"Syntaxfehler"}},
      {"TYPE CON < FEHLT.TXT", 1, {"Datei nicht gefunden"}},
      {"TYPE CON < FEHLT\\A.TXT", 1, {"Pfad nicht gefunden"}},
      {"ECHO x > FEHLT\\NUL", 1, {"Pfad nicht gefunden"}},
  });
  // A file that cannot be written keeps its content.
  Headless ro;
  chmod((ro.c / "W/A.TXT").c_str(), 0444);
  EXPECT_EQ(ro.Run("ECHO x > A.TXT"), 1);
  EXPECT_EQ(ro.out, "Fehler beim Anlegen der Datei\r\n");
  EXPECT_EQ(ro.File("A.TXT"), "aaa\r\n");
}

TEST(PromptCommands, RedirectionIntoAFullDriveLeavesTheOldFile) {
  Headless h(Environment{{"KORMELDAVINTE_DRIVE_C_SIZE", "100000"}});
  h.c.Write("W/GROSS.TXT", std::string(60000, 'g') + "\r\n");
  h.c.Write("W/ALT.TXT", "alt");
  EXPECT_EQ(h.Run("TYPE GROSS.TXT > ALT.TXT"), 1);
  EXPECT_NE(h.out.find("Nicht genügend Speicherplatz"), std::string::npos) << h.out;
  EXPECT_EQ(h.File("ALT.TXT"), "alt");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(h.c / "W")) ++entries;
  EXPECT_EQ(entries, 7u);  // no temporary file left behind
}

TEST(PromptCommands, PipesFeedTheNextCommand) {
  Headless h;
  EXPECT_EQ(h.Run("ECHO J | DEL S\\*.*"), 0);
  EXPECT_NE(h.out.find("Sind Sie sicher (J/N)? "), std::string::npos) << h.out;
  EXPECT_FALSE(Exists(h.c / "W/S/IN.TXT"));
  EXPECT_EQ(h.Run("ECHO N|DEL *.*"), 0);
  EXPECT_TRUE(Exists(h.c / "W/A.TXT"));
  EXPECT_EQ(h.Run("TYPE A.TXT | TYPE CON"), 0);
  EXPECT_EQ(h.out, "aaa\r\n");
  EXPECT_EQ(h.Run("DIR /B | TYPE CON | TYPE CON > L.TXT"), 0);
  EXPECT_EQ(h.File("L.TXT").substr(0, 14), "A.TXT\r\nB.TXT\r\n");
  EXPECT_EQ(h.Run("ECHO x > P.TXT | TYPE CON"), 0);  // the output went to the file: the pipe is empty
  EXPECT_EQ(h.out, "");
  EXPECT_EQ(h.File("P.TXT"), "x\r\n");
  EXPECT_EQ(h.Run("ECHO x |"), 1);
  EXPECT_EQ(h.out, "Syntaxfehler\r\n");
  EXPECT_EQ(h.Run("| ECHO x"), 1);
  EXPECT_EQ(h.Run("ECHO x || ECHO y"), 1);
  EXPECT_EQ(h.out, "Syntaxfehler\r\n");
}

TEST(PromptCommands, ANotReadyDriveAsksAtThePromptOnly) {
  test::TempDir a;
  a.Mkdir("A");
  Headless h(Environment{{"KORMELDAVINTE_DRIVE_A", a / "A"}});
  std::filesystem::remove(a / "A");
  const std::string question = "\r\nNicht bereit beim Lesen von Laufwerk A\r\nAbbrechen, Wiederholen, Ignorieren? ";
  // Under /C nobody is asked: the command fails at once.
  EXPECT_EQ(h.Run("DIR A:"), 1);
  EXPECT_EQ(h.out.find("Nicht bereit beim Lesen"), std::string::npos) << h.out;
  EXPECT_NE(h.out.find("Laufwerk nicht bereit"), std::string::npos) << h.out;

  h.shell->SetInteractive(true);
  EXPECT_EQ(h.Run("DIR A:", "A\n"), 1);  // Abbrechen: the command does not run
  EXPECT_EQ(h.out, question + "\r\n") << h.out;
  EXPECT_EQ(h.Run("A:", "x\nW\nI\n"), 1);  // asked again until an answer counts; Ignorieren: the command fails itself
  EXPECT_EQ(h.out.find(question), 0u) << h.out;
  EXPECT_NE(h.out.find(question, 1), std::string::npos) << h.out;
  EXPECT_NE(h.out.find("Laufwerk nicht bereit"), std::string::npos) << h.out;
  EXPECT_EQ(h.dos.CurrentDrive(), 2);
  EXPECT_EQ(h.Run("TYPE A:\\X.TXT"), 1);  // no answer at all: abort
  EXPECT_EQ(h.out.find(question), 0u);
  // Wiederholen once the medium is back.
  a.Mkdir("A");
  a.Write("A/X.TXT", "x\r\n");
  EXPECT_EQ(h.Run("TYPE A:\\X.TXT"), 0);
  EXPECT_EQ(h.out, "x\r\n");
  std::filesystem::remove_all(a / "A");
  h.answers.clear();
  EXPECT_EQ(h.Run("VOL A:", "I\n"), 1);
  EXPECT_NE(h.out.find("Laufwerk nicht bereit"), std::string::npos);
  // Commands that touch no drive never ask.
  EXPECT_EQ(h.Run("A:", "A\n"), 1);
  EXPECT_EQ(h.Run("ECHO A:"), 0);
  EXPECT_EQ(h.out, "A:\r\n");
}

TEST(PromptCommands, CopyShowsNamesOnlyWhenCombiningOrForAPattern) {
  RunCases({
      // One file: only the count.
      {"COPY A.TXT X.TXT", 0, {"        1 Datei(en) kopiert\r\n"}, {"A.TXT"}},
      // As typed, upper-cased, with each match filled in.
      {"COPY *.TXT S", 0, {"A.TXT\r\nB.TXT\r\n        2 Datei(en) kopiert"}, {"C:\\W"}},
      {"copy c:*.txt s", 0, {"C:A.TXT\r\nC:B.TXT\r\n"}},
      {"COPY ..\\W\\A.TXT+b.txt X.TXT", 0, {"..\\W\\A.TXT\r\nB.TXT\r\n        1 Datei(en) kopiert"}},
      {"COPY S E", 0, {"S\\IN.TXT\r\n        1 Datei(en) kopiert"}},  // a directory: its files
  });
}

TEST(PromptCommands, CopyPlusCommaCommaGivesTheCurrentTime) {
  Headless h;
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  std::filesystem::last_write_time(h.c / "W/A.TXT", old_time);
  h.c.Write("W/T.TXT", "aaa\r\n\x1arest");
  std::filesystem::last_write_time(h.c / "W/T.TXT", old_time);
  EXPECT_EQ(h.Run("COPY /B A.TXT+,,"), 0) << h.out;
  EXPECT_NE(h.out.find("1 Datei(en) kopiert"), std::string::npos) << h.out;
  EXPECT_EQ(h.File("A.TXT"), "aaa\r\n");  // binary: the content as it was
  EXPECT_GT(std::filesystem::last_write_time(h.c / "W/A.TXT"), old_time + std::chrono::hours(24 * 399));
  EXPECT_EQ(h.Run("COPY T.TXT+,,"), 0);  // as text: up to the Ctrl-Z, one at the end
  EXPECT_EQ(h.File("T.TXT"), "aaa\r\n\x1a");
  EXPECT_GT(std::filesystem::last_write_time(h.c / "W/T.TXT"), old_time + std::chrono::hours(24 * 399));
  EXPECT_EQ(h.Run("COPY /B FEHLT.TXT+,,"), 1);
  EXPECT_NE(h.out.find("Datei nicht gefunden"), std::string::npos);
}

TEST(PromptCommands, CopyCombinesPatternsPairwise) {
  Headless h;
  h.c.Write("W/A.REF", "ref\r\n");
  // Each .TXT with the .REF of its name (if any) into the .DOC of its name.
  EXPECT_EQ(h.Run("COPY *.TXT+*.REF *.DOC"), 0) << h.out;
  EXPECT_EQ(h.File("A.DOC"), "aaa\r\nref\r\n\x1a");
  EXPECT_EQ(h.File("B.DOC"), "bbbbb\r\n\x1a");
  EXPECT_NE(h.out.find("A.TXT\r\nA.REF\r\nB.TXT\r\n        2 Datei(en) kopiert"), std::string::npos) << h.out;
  EXPECT_EQ(h.Run("COPY /B *.TXT+*.REF S\\*.OUT"), 0) << h.out;
  EXPECT_EQ(h.File("S/A.OUT"), "aaa\r\nref\r\n");
}

TEST(PromptCommands, CopyAsksBeforeOverwritingAtThePromptOnly) {
  const std::string question = "C:\\W\\B.TXT überschreiben (Ja/Nein/Alle)? ";
  struct Ask {
    const char* line;
    const char* copycmd;
    const char* input;
    bool asked;
    std::string b;  // B.TXT afterwards
  };
  const std::vector<Ask> cases = {
      {"COPY A.TXT B.TXT", "", "N\n", true, "bbbbb\r\n"},
      {"COPY A.TXT B.TXT", "", "ja\n", true, "aaa\r\n"},
      {"COPY A.TXT B.TXT", "", "", true, "bbbbb\r\n"},  // no answer: not overwritten
      {"COPY A.TXT B.TXT", "", "x\nA\n", true, "aaa\r\n"},
      {"COPY /Y A.TXT B.TXT", "", "", false, "aaa\r\n"},
      {"COPY A.TXT B.TXT", "/Y", "", false, "aaa\r\n"},
      {"COPY A.TXT B.TXT /-Y", "/Y", "N\n", true, "bbbbb\r\n"},  // the command line wins
      {"COPY A.TXT+Z.BIN B.TXT", "", "N\n", true, "bbbbb\r\n"},
      {"COPY A.TXT X.TXT", "", "", false, "bbbbb\r\n"},  // nothing to overwrite
  };
  for (const Ask& k : cases) {
    Headless h(Environment{{"COPYCMD", k.copycmd}});
    h.shell->SetInteractive(true);
    h.Run(k.line, k.input);
    EXPECT_EQ(h.out.find(question) != std::string::npos, k.asked) << k.line << "\n" << h.out;
    EXPECT_EQ(h.File("B.TXT"), k.b) << k.line;
  }
  // Alle: the other files without asking.
  Headless h;
  h.c.Write("W/S/A.TXT", "alt");
  h.c.Write("W/S/B.TXT", "alt");
  h.shell->SetInteractive(true);
  EXPECT_EQ(h.Run("COPY *.TXT S", "A\n"), 0);
  EXPECT_EQ(h.File("S/A.TXT"), "aaa\r\n");
  EXPECT_EQ(h.File("S/B.TXT"), "bbbbb\r\n");
  EXPECT_EQ(h.out.find("S\\B.TXT überschreiben"), std::string::npos) << h.out;
  // Under /C nobody is asked, not even with /-Y.
  Headless c;
  EXPECT_EQ(c.Run("COPY /-Y A.TXT B.TXT"), 0);
  EXPECT_EQ(c.out.find("überschreiben"), std::string::npos);
  EXPECT_EQ(c.File("B.TXT"), "aaa\r\n");
}

TEST(PromptCommands, DelAsksForEachFileWithP) {
  const std::string ask_a = "C:\\W\\A.TXT,    Löschen (J/N)? ";
  Headless h;
  EXPECT_EQ(h.Run("DEL /P *.TXT", "J\nN\n"), 0);
  EXPECT_NE(h.out.find(ask_a + "\r\nC:\\W\\B.TXT,    Löschen (J/N)? "), std::string::npos) << h.out;
  EXPECT_FALSE(Exists(h.c / "W/A.TXT"));
  EXPECT_TRUE(Exists(h.c / "W/B.TXT"));
  // Under /P every name is asked for instead of "Sind Sie sicher".
  EXPECT_EQ(h.Run("DEL *.* /P", "N\nN\n"), 0);
  EXPECT_EQ(h.out.find("Sind Sie sicher"), std::string::npos) << h.out;
  EXPECT_TRUE(Exists(h.c / "W/B.TXT"));
  EXPECT_EQ(h.Run("DEL B.TXT/P", "x\nj\n"), 0);  // asked again until J or N
  EXPECT_FALSE(Exists(h.c / "W/B.TXT"));
  EXPECT_EQ(h.Run("DEL Z.BIN /P"), 0);  // no answer: kept
  EXPECT_TRUE(Exists(h.c / "W/Z.BIN"));
  EXPECT_EQ(h.Run("DEL /Q Z.BIN"), 1);
  EXPECT_EQ(h.out, "Ungültiger Schalter - /Q\r\n");
}

}  // namespace
}  // namespace kdv
