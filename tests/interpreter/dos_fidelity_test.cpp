// The interpreter's DOS rules: devices, DEL's question, COPY's switches and
// combining, REN's wildcards. Each case runs the real binary in a fresh tree
// (C:\W holding A.TXT, B.TXT, Z.BIN, Y.BIN and the directory S) and compares
// the whole tree afterwards. The trees were first made by DOSBox 0.74 with
// the same commands (a batch file on a mounted host directory); where DOSBox
// departs from MS-DOS (noted per case), the tree is the one MS-DOS makes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/base/cp437.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

using Tree = std::map<std::string, std::string>;  // host name below C:\W -> content, "/" for a directory

const Tree kStart = {
    {"A.TXT", "aaa\r\n"}, {"B.TXT", "bbb\r\n"}, {"Z.BIN", "zz\x1azz"}, {"Y.BIN", "yy\x1ayy"}, {"S", "/"}};

Tree With(Tree t, const Tree& changes) {
  for (const auto& [name, content] : changes) {
    if (content.empty())
      t.erase(name);
    else
      t[name] = content;
  }
  return t;
}

struct Rig {
  explicit Rig(const Tree& tree = kStart) {
    for (const auto& [name, content] : tree) {
      if (content == "/")
        c.Mkdir("W/" + name);
      else
        c.Write("W/" + name, content);
    }
  }
  // Runs one command in C:\W; the output is kept in code page 437.
  int Run(const std::string& command, const std::string& input = "", std::map<std::string, std::string> env = {}) {
    env["KORMELDAVINTE_DRIVE_C"] = c.path();
    const test::ProgramResult r =
        test::RunProgram(KDV_BINARY_DIR "/kormeldavinte-command", {"/C " + command}, env, c / "W", input);
    out = r.output;
    return r.exit_code;
  }
  bool Says(std::string_view text) const { return out.find(text) != std::string::npos; }
  Tree Now() const {
    Tree t;
    for (const auto& e : std::filesystem::recursive_directory_iterator(c / "W")) {
      const std::string name = std::filesystem::relative(e.path(), c / "W").string();
      t[name] = e.is_directory() ? "/" : test::ReadFile(e.path());
    }
    return t;
  }
  test::TempDir c;
  std::string out;
};

struct Case {
  const char* command;
  int exit_code;
  const char* says;  // in the output, UTF-8 here
  Tree changes;      // from kStart; an empty content means "gone"
  const char* input = "";
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& k : cases) {
    Rig rig;
    EXPECT_EQ(rig.Run(k.command, k.input), k.exit_code) << k.command << "\n" << rig.out;
    EXPECT_TRUE(rig.Says(Utf8ToCp437(k.says))) << k.command << "\n" << Cp437ToUtf8(rig.out);
    EXPECT_EQ(rig.Now(), With(kStart, k.changes)) << k.command;
  }
}

TEST(DosFidelity, DevicesAreNeverHostFiles) {
  RunCases({
      // DOSBox: the same trees.
      {"COPY A.TXT NUL", 0, "1 Datei(en) kopiert", {}},
      {"copy a.txt nul.txt", 0, "1 Datei(en) kopiert", {}},
      {"COPY A.TXT S\\NUL", 0, "1 Datei(en) kopiert", {}},
      {"COPY *.TXT NUL", 0, "1 Datei(en) kopiert", {}},
      {"COPY A.TXT CON", 0, "aaa\r\n        1 Datei(en) kopiert", {}},
      {"TYPE NUL", 0, "", {}},
      {"DEL NUL", 1, "Zugriff verweigert", {}},
      {"DEL NUL.TXT", 1, "Zugriff verweigert", {}},
      // DOSBox makes host files or directories for these; MS-DOS never does.
      {"COPY A.TXT CLOCK$.TXT", 1, "Gerät nicht bereit", {}},
      {"COPY A.TXT COM3", 1, "Gerät nicht bereit", {}},
      {"COPY A.TXT LPT2.DAT", 1, "Gerät nicht bereit", {}},
      {"MD NUL", 1, "Verzeichnis kann nicht angelegt werden", {}},
      {"MD CON.X", 1, "Verzeichnis kann nicht angelegt werden", {}},
      {"MD LPT1", 1, "Verzeichnis kann nicht angelegt werden", {}},
      {"MD S\\AUX", 1, "Verzeichnis kann nicht angelegt werden", {}},
      {"RD NUL", 1, "Ungültiger Pfad", {}},
      {"REN A.TXT NUL", 1, "Doppelter Dateiname oder Datei nicht gefunden", {}},
      // A device lives only in directories that exist.
      {"COPY A.TXT FEHLT\\NUL", 1, "Pfad nicht gefunden\r\n        0 Datei(en) kopiert", {}},
      {"TYPE FEHLT\\CON", 1, "Pfad nicht gefunden", {}},
      // Reading CON: the lines of standard input up to a Ctrl-Z.
      {"COPY CON NEU.TXT", 0, "1 Datei(en) kopiert", {{"NEU.TXT", "eins\r\nzwei\r\n\x1a"}}, "eins\nzwei\n\x1arest\n"},
      {"COPY CON NEU.TXT", 0, "0 Datei(en) kopiert", {}, ""},  // nothing read: no file
      {"COPY /B CON NEU.TXT", 1, "nicht binär gelesen", {}},
      {"COPY NUL NEU.TXT", 0, "0 Datei(en) kopiert", {}},
  });
}

TEST(DosFidelity, PrinterDevicesPrintThroughThePort) {
  for (const char* device : {"PRN", "LPT1", "lpt1.txt"}) {
    Rig rig;
    const std::string printed = rig.c / "drucker.out";
    EXPECT_EQ(rig.Run(std::string("COPY A.TXT+B.TXT ") + device, "", {{"KORMELDAVINTE_LPT1", printed}}), 0) << device;
    EXPECT_EQ(test::ReadFile(printed), "aaa\r\nbbb\r\n") << device;  // no Ctrl-Z goes to a device
    EXPECT_EQ(rig.Now(), kStart);
  }
  Rig rig;
  EXPECT_EQ(rig.Run("COPY A.TXT PRN"), 1);  // no printer attached
  EXPECT_TRUE(rig.Says(Utf8ToCp437("Gerät nicht bereit")));
}

TEST(DosFidelity, HostFilesWithADeviceNameGetAnAlias) {
  Rig rig(With(kStart, {{"nul.txt", "x"}, {"CON", "y"}}));
  EXPECT_EQ(rig.Run("DIR"), 0);
  EXPECT_TRUE(rig.Says("NUL~1    TXT")) << rig.out;
  EXPECT_TRUE(rig.Says("CON~1       ")) << rig.out;
  EXPECT_EQ(rig.Run("DEL CON~1"), 0);
  EXPECT_EQ(rig.Run("DEL CON"), 1);
  EXPECT_EQ(rig.Now(), With(kStart, {{"nul.txt", "x"}}));
}

TEST(DosFidelity, DeleteEveryFileAsksFirst) {
  const Tree files_gone = {{"A.TXT", ""}, {"B.TXT", ""}, {"Z.BIN", ""}, {"Y.BIN", ""}};
  const char* question = "Alle Dateien im Verzeichnis werden gelöscht!\r\nSind Sie sicher (J/N)? ";
  // DOSBox deletes without asking; MS-DOS asks, and so does this.
  RunCases({
      {"DEL *.*", 0, question, {}, ""},  // end of input: no
      {"DEL *.*", 0, question, {}, "n\n"},
      {"DEL *.*", 0, question, {}, "Nein\nJ\n"},
      {"DEL *.*", 0, question, files_gone, "j\n"},
      {"ERASE ????????.???", 0, question, files_gone, "Ja\n"},
      {"DEL *.???", 0, "(J/N)? \r\nSind Sie sicher (J/N)? \r\nSind", files_gone, "x\n\n  J\n"},
      {"DEL .", 0, question, files_gone, "J\n"},
      {"DEL C:\\W", 0, question, files_gone, "J\n"},
      {"DEL *.TXT", 0, "", {{"A.TXT", ""}, {"B.TXT", ""}}},  // not every name: no question
      {"DEL *", 1, "Datei nicht gefunden", {}},              // "*" is "*.": files without extension
  });
  Rig rig(With(kStart, {{"S/IN.TXT", "x"}}));
  EXPECT_EQ(rig.Run("DEL S", "J\n"), 0);  // a directory: its files
  EXPECT_TRUE(rig.Says(Utf8ToCp437(question)));
  EXPECT_EQ(rig.Now(), kStart);
}

TEST(DosFidelity, CopyCombinesAndAppends) {
  // DOSBox made the same files without the closing Ctrl-Z, except where noted.
  RunCases({
      // The names as typed (upper-cased), each match filled in.
      {"COPY A.TXT+B.TXT C.OUT", 0, "A.TXT\r\nB.TXT\r\n        1 Datei(en) kopiert", {{"C.OUT", "aaa\r\nbbb\r\n\x1a"}}},
      {"COPY A.TXT + B.TXT C.OUT", 0, "1 Datei(en) kopiert", {{"C.OUT", "aaa\r\nbbb\r\n\x1a"}}},
      {"COPY /B Z.BIN+Y.BIN C.OUT", 0, "", {{"C.OUT", "zz\x1azzyy\x1ayy"}}},
      {"COPY Z.BIN/B+Y.BIN C.OUT", 0, "", {{"C.OUT", "zz\x1azzyy\x1ayy"}}},
      {"COPY A.TXT+B.TXT S", 0, "", {{"S/A.TXT", "aaa\r\nbbb\r\n\x1a"}}},  // DOSBox: "Copy failure"
      // A missing one is left out; DOSBox stops there (C.OUT = aaa).
      {"COPY A.TXT+FEHLT.TXT+B.TXT C.OUT", 0, "", {{"C.OUT", "aaa\r\nbbb\r\n\x1a"}}},
      {"COPY FEHLT.TXT+FEHLT2.TXT C.OUT", 1, "Datei nicht gefunden", {}},
      // A failure after the line is understood still ends with the count.
      {"COPY FEHLT\\A.TXT C.OUT", 1, "Pfad nicht gefunden\r\n        0 Datei(en) kopiert", {}},
      {"COPY A.TXT+B.TXT", 0, "1 Datei(en) kopiert", {{"A.TXT", "aaa\r\nbbb\r\n\x1a"}}},
      {"COPY A.TXT+B.TXT A.TXT", 0, "", {{"A.TXT", "aaa\r\nbbb\r\n\x1a"}}},  // DOSBox: A = bbb
      {"COPY A.TXT+", 1, "nicht auf sich selbst", {}},                       // DOSBox: 0 copied, rc 0
      // DOSBox ignores text mode and never combines a wildcard source.
      {"COPY Z.BIN+Y.BIN C.OUT", 0, "", {{"C.OUT", "zzyy\x1a"}}},
      {"COPY Z.BIN+Y.BIN/B C.OUT", 0, "", {{"C.OUT", "zzyy\x1ayy"}}},
      {"COPY *.TXT ALLE.TXT", 0, "A.TXT\r\nB.TXT\r\n        1 Datei(en) kopiert", {{"ALLE.TXT", "aaa\r\nbbb\r\n\x1a"}}},
      {"COPY *.BIN S\\ALLE", 0, "", {{"S/ALLE", "yyzz\x1a"}}},
      // DOSBox ignores /A and refuses /V.
      {"COPY /A Z.BIN Z2.BIN", 0, "", {{"Z2.BIN", "zz\x1a"}}},        // one file as text
      {"COPY Z.BIN Z2.BIN /A", 0, "", {{"Z2.BIN", "zz\x1azz\x1a"}}},  // /A for the target only
      {"COPY Z.BIN Z2.BIN", 0, "", {{"Z2.BIN", "zz\x1azz"}}},         // one file as it is
      {"COPY /V A.TXT V.TXT", 0, "1 Datei(en) kopiert", {{"V.TXT", "aaa\r\n"}}},
      {"COPY A.TXT V.TXT /Q", 1, "Ungültiger Schalter - /Q", {}},
      {"COPY C:/W/A.TXT/A+B.TXT C:/W/S/C.OUT/B", 0, "", {{"S/C.OUT", "aaa\r\nbbb\r\n"}}},  // '/' inside names
      // B+A into A: A's old content is not taken in again (MS-DOS has lost it
      // by then); DOSBox makes bbb twice.
      {"COPY B.TXT+A.TXT A.TXT",
       0,
       "B.TXT\r\nA.TXT\r\nInhalt des Ziels vor dem Kopieren verloren\r\n",
       {{"A.TXT", "bbb\r\n\x1a"}}},
  });
}

TEST(DosFidelity, AFailedCombineLeavesTheOldTarget) {
  Rig full(With(kStart, {{"GROSS.BIN", std::string(300000, 'g')}, {"ALT.OUT", "alt"}}));
  EXPECT_EQ(full.Run("COPY GROSS.BIN+GROSS.BIN ALT.OUT", "", {{"KORMELDAVINTE_DRIVE_C_SIZE", "500000"}}), 1);
  EXPECT_TRUE(full.Says(Utf8ToCp437("Nicht genügend Speicherplatz")));
  EXPECT_TRUE(full.Says("0 Datei(en) kopiert"));
  EXPECT_EQ(full.Now(), With(kStart, {{"GROSS.BIN", std::string(300000, 'g')}, {"ALT.OUT", "alt"}}));  // no temp left

  Rig locked;
  const std::string ro = locked.c.Write("W/C.OUT", "alt");
  chmod(ro.c_str(), 0444);
  EXPECT_EQ(locked.Run("COPY A.TXT+B.TXT C.OUT"), 1);
  EXPECT_TRUE(locked.Says("Zugriff verweigert"));
  EXPECT_EQ(locked.Now(), With(kStart, {{"C.OUT", "alt"}}));
}

TEST(DosFidelity, RenameByPosition) {
  // DOSBox refuses every wildcard ("no wildcards allowed"), lets an existing
  // name stop REN silently and moves a file into another directory.
  const Tree many = With(kStart, {{"A.DAT", "d"}, {"B.TXT", ""}, {"LANGNAME.TXT", "l"}});
  struct RenCase {
    const char* command;
    int exit_code;
    const char* says;
    Tree before, after;
  };
  const std::vector<RenCase> cases = {
      {"REN A.TXT C.TXT", 0, "", kStart, With(kStart, {{"A.TXT", ""}, {"C.TXT", "aaa\r\n"}})},  // DOSBox: the same
      {"RENAME a.txt c.txt", 0, "", kStart, With(kStart, {{"A.TXT", ""}, {"C.TXT", "aaa\r\n"}})},
      {"REN A.TXT B.TXT", 1, "Doppelter Dateiname oder Datei nicht gefunden", kStart, kStart},
      {"REN FEHLT.TXT C.TXT", 1, "Doppelter Dateiname oder Datei nicht gefunden", kStart, kStart},
      {"REN S T", 1, "Doppelter Dateiname", kStart, kStart},  // files only; DOSBox renames the directory
      {"REN *.TXT *.BAK", 0, "", kStart,
       With(kStart, {{"A.TXT", ""}, {"B.TXT", ""}, {"A.BAK", "aaa\r\n"}, {"B.BAK", "bbb\r\n"}})},
      {"REN A.* B.*", 0, "", many, With(many, {{"A.TXT", ""}, {"A.DAT", ""}, {"B.DAT", "d"}, {"B.TXT", "aaa\r\n"}})},
      {"REN LANGNAME.TXT ?.X", 0, "", many, With(many, {{"LANGNAME.TXT", ""}, {"L.X", "l"}})},
      {"REN *.BIN *.", 0, "", kStart,
       With(kStart, {{"Z.BIN", ""}, {"Y.BIN", ""}, {"Z", "zz\x1azz"}, {"Y", "yy\x1ayy"}})},
      {"REN ?.TXT ?X.*", 0, "", kStart,
       With(kStart, {{"A.TXT", ""}, {"B.TXT", ""}, {"AX.TXT", "aaa\r\n"}, {"BX.TXT", "bbb\r\n"}})},
      // Stops at the first name taken; what was renamed stays renamed.
      {"REN *.TXT *.BIN", 1, "Doppelter Dateiname", With(kStart, {{"B.BIN", "alt"}}),
       With(kStart, {{"A.TXT", ""}, {"A.BIN", "aaa\r\n"}, {"B.BIN", "alt"}})},
      {"REN A.TXT C:B.TXT", 1, "Ungültiger Parameter", kStart, kStart},                             // DOSBox renames
      {"REN A.TXT S\\A.TXT", 1, "Ungültiger Dateiname oder Datei nicht gefunden", kStart, kStart},  // DOSBox moves
      {"REN A.TXT", 1, "Erforderlicher Parameter fehlt", kStart, kStart},
  };
  for (const RenCase& k : cases) {
    Rig rig(k.before);
    EXPECT_EQ(rig.Run(k.command), k.exit_code) << k.command << "\n" << rig.out;
    EXPECT_TRUE(rig.Says(Utf8ToCp437(k.says))) << k.command << "\n" << Cp437ToUtf8(rig.out);
    EXPECT_EQ(rig.Now(), k.after) << k.command;
  }
}

TEST(DosFidelity, NamesAreUpperCasedByTheCodePage437Table) {
  Rig rig;
  EXPECT_EQ(rig.Run(Utf8ToCp437("MD C:\\müll")), 0);
  EXPECT_EQ(rig.Run(Utf8ToCp437("CD C:\\MÜLL")), 0);
  EXPECT_EQ(rig.Run(Utf8ToCp437("MD C:\\MÜLL")), 1);  // the same directory
  EXPECT_EQ(rig.Run(Utf8ToCp437("MD C:\\café")), 0);
  EXPECT_EQ(rig.Run("CD C:\\CAFE"), 0);
  EXPECT_EQ(rig.Run(Utf8ToCp437("copy a.txt c:\\cafè\\ça.txt")), 0);
  EXPECT_TRUE(std::filesystem::is_directory(rig.c / "MÜLL"));
  EXPECT_EQ(test::ReadFile(rig.c / "CAFE/ÇA.TXT"), "aaa\r\n");
  EXPECT_FALSE(std::filesystem::exists(rig.c / "müll"));
  EXPECT_FALSE(std::filesystem::exists(rig.c / "café"));
}

TEST(DosFidelity, ClsExists) {
  Rig rig;
  EXPECT_EQ(rig.Run("CLS"), 0);
  EXPECT_EQ(rig.out, "");  // the output is no terminal: nothing to clear
}

}  // namespace
}  // namespace kdv
