// The real kormeldavinte-command binary on temporary drives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "interpreter/interpreter.h"
#include "platform/base/cp437.h"
#include "platform/base/running_child.h"
#include "platform/msdos/dos.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;

// Starts the interpreter binary with single commands and checks the exit code, the printed text
// and what is left on the host. Most tests go through Shell, whose Dos object keeps the current
// drive and directories from one command to the next, so the order of the lines within a test
// matters. Two tests start the binary from a host shell instead, and the last one calls the target
// pattern function directly.
constexpr const char* kInterpreter = KDV_BINARY_DIR "/kormeldavinte-command";

// Code page 437 to UTF-8 with CR and LF kept as they are.
std::string Readable(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    // Code page 437 also has glyphs at the positions of CR and LF, so line ends bypass the
    // conversion. Going byte by byte is possible because each byte of this code page is one
    // character.
    if (c == '\r' || c == '\n')
      out += c;
    else
      out += Cp437ToUtf8(std::string_view(&c, 1));
  }
  return out;
}

// A: and C: on temporary directories; commands run in the real interpreter
// through program execution, as the installer runs them.
struct Shell {
  explicit Shell(Environment extra = {}) {
    Environment env = {{"KORMELDAVINTE_DRIVE_A", a.path()}, {"KORMELDAVINTE_DRIVE_C", c.path()}};
    // Laid over the two defaults, so a test can add a drive or a size limit, or replace A: or C:.
    for (const auto& [k, v] : extra) env[k] = v;
    const std::string problem = dos.Start(env, a.path());
    // ASSERT macros return from the function and cannot be used in a constructor; this records the
    // failure and goes on.
    if (!problem.empty()) ADD_FAILURE() << problem;
  }
  // Runs one command; returns its exit code, the output in `out` (UTF-8).
  int Run(const std::string& command) {
    std::string bytes;
    // Starts at -1, which no test expects, so a code that was never filled in cannot pass for a
    // result. The 0 compared below is whether execution worked, not how the command ended.
    int code = -1;
    EXPECT_EQ(dos.Execute(
                  kInterpreter, "/C " + command, [&](std::string_view b) { bytes += b; }, &code),
              0);
    out = Readable(bytes);
    raw = bytes;
    return code;
  }
  bool Says(const std::string& text) const { return out.find(text) != std::string::npos; }
  // The directories come before dos, so they exist when it starts and are removed only after it is
  // destroyed.
  TempDir a, c;
  Dos dos;
  std::string out, raw;
};

TEST(Interpreter, MakeAndChangeDirectory) {
  Shell s;
  EXPECT_EQ(s.Run("MD C:\\WQZ7"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(s.c / "WQZ7"));
  EXPECT_EQ(s.Run("MD C:\\WQZ7"), 1);  // exists already
  EXPECT_TRUE(s.Says("Verzeichnis kann nicht angelegt werden"));
  EXPECT_EQ(s.Run("MKDIR C:\\NICHT\\DA"), 1);  // no parents
  EXPECT_EQ(s.Run("MD"), 1);
  EXPECT_TRUE(s.Says("Erforderlicher Parameter fehlt"));
  // The 13 letters are cut to the 8 of a DOS name, KORMELDA. CD below gives the long form again
  // and must reach the same directory.
  EXPECT_EQ(s.Run("md c:\\kormeldavinte"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(s.c / "KORMELDA"));
  EXPECT_EQ(s.Run("MD C:\\müll"_cp), 0);  // upper-cased, and UTF-8 on the host
  EXPECT_TRUE(std::filesystem::is_directory(s.c / "MÜLL"));

  EXPECT_EQ(s.Run("CD C:\\KORMELDAVINTE"), 0);
  // Drives are numbered as in DOS: 0 is the current one, 1 is A: and 3 is C:.
  EXPECT_EQ(s.dos.CurrentDirectory(3), "C:\\KORMELDA");
  EXPECT_EQ(s.dos.CurrentDirectory(0), "A:\\");  // CD with a drive keeps the current drive
  EXPECT_EQ(s.Run("CD C:"), 0);
  EXPECT_EQ(s.out, "C:\\KORMELDA\r\n");
  EXPECT_EQ(s.Run("CD"), 0);
  EXPECT_EQ(s.out, "A:\\\r\n");
  EXPECT_EQ(s.Run("CD C:\\FEHLT"), 1);
  EXPECT_TRUE(s.Says("Ungültiges Verzeichnis"));
  EXPECT_EQ(s.dos.CurrentDirectory(3), "C:\\KORMELDA");
  EXPECT_EQ(s.Run("CHDIR Q:\\"), 1);
  EXPECT_TRUE(s.Says("Ungültige Laufwerksangabe"));
  EXPECT_EQ(s.Run("C:"), 0);
  EXPECT_EQ(s.Run("CD .."), 0);
  EXPECT_EQ(s.dos.CurrentDirectory(0), "C:\\");
  EXPECT_EQ(s.Run("CD.."), 1);  // above the root
  EXPECT_EQ(s.Run("RD C:\\KORMELDA"), 0);
  EXPECT_FALSE(Exists(s.c / "KORMELDA"));
  EXPECT_EQ(s.Run("RD C:\\KORMELDA"), 1);
  s.c.Write("VOLL/DATEI.TXT", "x");
  EXPECT_EQ(s.Run("RMDIR C:\\VOLL"), 1);
  EXPECT_TRUE(s.Says("nicht leer"));
}

TEST(Interpreter, DriveChange) {
  TempDir gone;
  // The directory has to exist while the drives are set up and is removed afterwards. D: is then a
  // known drive without its directory, which gives a different message from Q:, which was never
  // assigned.
  Shell s(Environment{{"KORMELDAVINTE_DRIVE_D", gone.Mkdir("fehlt")}});
  std::filesystem::remove(gone / "fehlt");  // vanished while running: not ready
  EXPECT_EQ(s.Run("c:"), 0);
  EXPECT_EQ(s.dos.CurrentDirectory(0), "C:\\");
  EXPECT_EQ(s.Run("Q:"), 1);
  EXPECT_TRUE(s.Says("Ungültige Laufwerksangabe"));
  EXPECT_EQ(s.Run("D:"), 1);
  EXPECT_TRUE(s.Says("Laufwerk nicht bereit"));
  EXPECT_EQ(s.dos.CurrentDirectory(0), "C:\\");  // unchanged
  EXPECT_EQ(s.Run("1:"), 1);
}

TEST(Interpreter, CopyIntoADirectory) {
  Shell s;
  s.a.Write("QZ7.DOC", "Handbuch");
  s.a.Write("QZ7.COM", "prog");
  s.a.Write(".versteckt", "nein");
  s.a.Write("UNTER/DATEI.TXT", "nein");
  // Set 400 days back, so that a copy stamped with the present time cannot match by chance in the
  // comparison below.
  std::filesystem::last_write_time(s.a / "QZ7.DOC",
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  s.c.Mkdir("WQZ7");
  // Four files lie under A:, but two are copied: the name with a leading dot and the file in the
  // subdirectory are left out.
  EXPECT_EQ(s.Run("COPY A:\\*.*    C:\\WQZ7"), 0);
  EXPECT_TRUE(s.Says("A:\\QZ7.DOC\r\n"));
  EXPECT_TRUE(s.Says("        2 Datei(en) kopiert\r\n"));
  EXPECT_EQ(ReadFile(s.c / "WQZ7/QZ7.DOC"), "Handbuch");
  EXPECT_EQ(ReadFile(s.c / "WQZ7/QZ7.COM"), "prog");
  EXPECT_FALSE(Exists(s.c / "WQZ7/.versteckt"));
  EXPECT_FALSE(Exists(s.c / "WQZ7/UNTER"));
  EXPECT_EQ(std::filesystem::last_write_time(s.c / "WQZ7/QZ7.DOC"), std::filesystem::last_write_time(s.a / "QZ7.DOC"));
  // Again: overwrites silently.
  s.a.Write("QZ7.DOC", "neu");
  EXPECT_EQ(s.Run("COPY A:\\QZ7.DOC C:\\WQZ7"), 0);
  EXPECT_TRUE(s.Says("        1 Datei(en) kopiert"));
  EXPECT_EQ(ReadFile(s.c / "WQZ7/QZ7.DOC"), "neu");
  // Without a target: into the current directory.
  EXPECT_EQ(s.Run("C:"), 0);
  EXPECT_EQ(s.Run("COPY A:\\QZ7.COM"), 0);
  EXPECT_EQ(ReadFile(s.c / "QZ7.COM"), "prog");
  // A directory as the source copies its files.
  EXPECT_EQ(s.Run("COPY A:\\UNTER C:\\WQZ7"), 0);
  EXPECT_EQ(ReadFile(s.c / "WQZ7/DATEI.TXT"), "nein");
}

TEST(Interpreter, CopyWildcardsAndTargets) {
  Shell s;
  for (const char* name : {"QZ7.COM", "QZ7S.COM", "QZ7SS.COM", "QZ7.DOC", "LIZENZ.TXT"}) s.a.Write(name, name);
  s.c.Mkdir("Z");
  EXPECT_EQ(s.Run("COPY A:\\QZ7?.COM C:\\Z"), 0);
  EXPECT_TRUE(s.Says("        2 Datei(en) kopiert"));
  EXPECT_TRUE(Exists(s.c / "Z/QZ7.COM"));
  EXPECT_TRUE(Exists(s.c / "Z/QZ7S.COM"));
  EXPECT_FALSE(Exists(s.c / "Z/QZ7SS.COM"));
  EXPECT_EQ(s.Run("COPY A:\\*.TXT C:\\Z\\*.BAK"), 0);
  EXPECT_EQ(ReadFile(s.c / "Z/LIZENZ.BAK"), "LIZENZ.TXT");
  EXPECT_EQ(s.Run("COPY A:\\LIZENZ.TXT C:\\Z\\L.TXT"), 0);
  EXPECT_EQ(ReadFile(s.c / "Z/L.TXT"), "LIZENZ.TXT");
  EXPECT_EQ(s.Run("COPY A:\\QZ7.COM+A:\\QZ7.DOC C:\\Z\\*.*"), 1);  // one target for two: not by a pattern
  EXPECT_TRUE(s.Says("Ungültiger Dateiname"));
  EXPECT_EQ(s.Run("COPY A:\\*.XYZ C:\\Z"), 1);
  EXPECT_TRUE(s.Says("Datei nicht gefunden"));
  EXPECT_EQ(s.Run("COPY A:\\QZ7.DOC A:\\"), 1);
  EXPECT_TRUE(s.Says("nicht auf sich selbst"));
  EXPECT_EQ(ReadFile(s.a / "QZ7.DOC"), "QZ7.DOC");
  EXPECT_EQ(s.Run("COPY A:\\QZ7.DOC C:\\FEHLT\\X.DOC"), 1);
  EXPECT_TRUE(s.Says("Pfad nicht gefunden"));
  EXPECT_EQ(s.Run("COPY"), 1);
  EXPECT_EQ(s.Run("COPY A B C"), 1);
  EXPECT_TRUE(s.Says("Zu viele Parameter - C\r\n"));
}

TEST(Interpreter, CopyOverReadOnlyAndOntoAFullDrive) {
  // 614400 bytes take A.BIN with 400000, which leaves at most 214400, too little for the 300000 of
  // B.BIN. A.BIN must therefore be copied first for the count of 1 and the checks at the end to
  // hold.
  Shell s(Environment{{"KORMELDAVINTE_DRIVE_C_SIZE", "614400"}});
  s.a.Write("A.BIN", std::string(400000, 'a'));
  s.a.Write("B.BIN", std::string(300000, 'b'));
  s.a.Write("C.BIN", std::string(10, 'c'));
  const std::string ro = s.c.Write("C.BIN", "alt");
  chmod(ro.c_str(), 0444);
  EXPECT_EQ(s.Run("COPY A:\\C.BIN C:\\"), 1);
  EXPECT_TRUE(s.Says("Zugriff verweigert"));
  EXPECT_EQ(ReadFile(ro), "alt");
  EXPECT_EQ(s.Run("COPY A:\\*.BIN C:\\"), 1);
  EXPECT_TRUE(s.Says("Nicht genügend Speicherplatz"));
  EXPECT_TRUE(s.Says("        1 Datei(en) kopiert"));
  EXPECT_TRUE(Exists(s.c / "A.BIN"));
  EXPECT_FALSE(Exists(s.c / "B.BIN"));  // the partial file is gone
  EXPECT_EQ(std::filesystem::file_size(s.c / "A.BIN"), 400000u);
}

// True when `dir` holds a temporary file of a copy (a hidden .kdv- name).
bool HoldsTemporary(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().rfind(".kdv-", 0) == 0) return true;
  return false;
}

// A source that ends while it is copied (cut short by someone else) is a
// read error, not a full disk; the partial target goes, the old one stays.
// Stopped by a signal, the interpreter removes its partial file as well.
TEST(Interpreter, CopyStoppedPartWayLeavesNothingHalfWritten) {
  {
    // A file system that clones files copies at once: nothing to interrupt.
    TempDir probe;
    const int from = open(probe.Write("a", "x").c_str(), O_RDONLY);
    const int to = open((probe / "b").c_str(), O_WRONLY | O_CREAT, 0600);
    const bool clones = ioctl(to, FICLONE, from) == 0;
    close(from);
    close(to);
    if (clones) GTEST_SKIP() << "the file system clones files; a copy cannot be caught part-way";
  }
  for (const bool signal : {false, true}) {
    Shell s;
    const std::string big = s.a.Write("BIG.BIN", "");
    ASSERT_EQ(truncate(big.c_str(), 6LL << 30), 0);  // sparse: seconds to copy, no room taken
    s.c.Write("BIG.BIN", "alt");
    std::string bytes;
    int code = 0;
    bool acted = false;
    auto sink = [&](std::string_view b) {
      bytes += b;
      if (acted || bytes.find("BIG.BIN") == std::string::npos) return;
      for (int i = 0; i < 400 && !HoldsTemporary(s.c.path()); ++i) usleep(5000);
      acted = true;
      if (signal)
        kill(-g_running_child_pid.load(), SIGTERM);
      else
        EXPECT_EQ(truncate(big.c_str(), 1 << 20), 0);
    };
    // A pattern, so that COPY names the file before it copies it.
    ASSERT_EQ(s.dos.Execute(kInterpreter, "/C COPY A:\\BIG.B* C:\\", sink, &code), 0);
    SCOPED_TRACE(signal);
    EXPECT_TRUE(acted);
    EXPECT_NE(code, 0);
    if (!signal) {
      const std::string out = Readable(bytes);
      EXPECT_NE(out.find("Lesefehler"), std::string::npos) << out;
      EXPECT_EQ(out.find("Speicherplatz"), std::string::npos) << out;
    }
    EXPECT_EQ(ReadFile(s.c / "BIG.BIN"), "alt");
    EXPECT_FALSE(HoldsTemporary(s.c.path()));
  }
}

// Files a series of copies must not treat as plain new files: a target
// name an existing host file already owns, a source that is a link inside
// the drive, a full disk below the root, a target drive that is not there.
TEST(Interpreter, CopyOfUnusualFiles) {
  Shell s(Environment{{"KORMELDAVINTE_DRIVE_C_SIZE", "500000"}});
  s.a.Write("B.TXT", "neu");
  s.a.Write("innen/da.txt", "da");
  ASSERT_EQ(symlink((s.a / "innen/da.txt").c_str(), (s.a / "ZEIGER.TXT").c_str()), 0);
  // The same DOS name as B.TXT in another host spelling; a copy that looked for the exact spelling
  // would create a second file.
  s.c.Write("ZIEL/b.txt", "alt");
  EXPECT_EQ(s.Run("COPY A:\\*.TXT C:\\ZIEL"), 0);
  EXPECT_TRUE(s.Says("        2 Datei(en) kopiert"));
  EXPECT_EQ(ReadFile(s.c / "ZIEL/b.txt"), "neu");  // overwritten, not a second file beside it
  EXPECT_FALSE(Exists(s.c / "ZIEL/B.TXT"));
  EXPECT_EQ(ReadFile(s.c / "ZIEL/ZEIGER.TXT"), "da");
  struct stat st;
  // lstat does not follow links, so a copy that had become a link itself would be noticed here.
  ASSERT_EQ(lstat((s.c / "ZIEL/ZEIGER.TXT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  s.a.Write("GROSS/A.BIN", std::string(300000, 'a'));
  s.a.Write("GROSS/B.BIN", std::string(300000, 'b'));
  EXPECT_EQ(s.Run("COPY A:\\GROSS\\*.BIN C:\\ZIEL"), 1);
  // The name of B.BIN is printed before its copy fails, so two names appear but one file is
  // counted.
  EXPECT_TRUE(s.Says("A:\\GROSS\\A.BIN\r\nA:\\GROSS\\B.BIN\r\nNicht genügend Speicherplatz"));
  EXPECT_TRUE(s.Says("        1 Datei(en) kopiert"));
  EXPECT_EQ(std::filesystem::file_size(s.c / "ZIEL/A.BIN"), 300000u);
  EXPECT_FALSE(Exists(s.c / "ZIEL/B.BIN"));  // the partial file is gone

  EXPECT_EQ(s.Run("COPY A:\\B.TXT Q:\\"), 1);
  EXPECT_TRUE(s.Says("Ungültige Laufwerksangabe"));
}

TEST(Interpreter, DirTypeDelEchoVer) {
  Shell s;
  // 9 + 9 bytes for the two lines, 1 for the Ctrl-Z and 4 for the rest make the 23 that DIR shows,
  // while TYPE stops after 18.
  s.a.Write("QZ7.DOC", "Zeile 1\r\nZeile 2\r\n\x1aRest");
  s.a.Write("Langer Name.txt", "x");
  s.a.Mkdir("UNTER");
  EXPECT_EQ(s.Run("DIR"), 0);
  EXPECT_TRUE(s.Says("Verzeichnis von A:\\"));
  EXPECT_TRUE(s.Says("QZ7      DOC         23 "));
  EXPECT_TRUE(s.Says("LANGER~1 TXT          1 "));
  EXPECT_TRUE(s.Says("UNTER        <VERZ>"));
  EXPECT_TRUE(s.Says("Bytes frei"));
  EXPECT_EQ(s.Run("DIR *.DOC"), 0);
  EXPECT_FALSE(s.Says("LANGER~1"));
  EXPECT_EQ(s.Run("DIR A:\\UNTER"), 0);
  EXPECT_TRUE(s.Says("Verzeichnis von A:\\UNTER"));
  EXPECT_EQ(s.Run("DIR *.XYZ"), 1);
  EXPECT_TRUE(s.Says("Datei nicht gefunden"));

  EXPECT_EQ(s.Run("TYPE qz7.doc"), 0);
  EXPECT_EQ(s.out, "Zeile 1\r\nZeile 2\r\n");  // Ctrl-Z ends the text
  EXPECT_EQ(s.Run("TYPE FEHLT.TXT"), 1);
  EXPECT_EQ(s.Run("TYPE *.DOC"), 1);

  const std::string ro = s.a.Write("SCHUTZ.TXT", "x");
  chmod(ro.c_str(), 0444);
  EXPECT_EQ(s.Run("DEL SCHUTZ.TXT"), 1);
  EXPECT_TRUE(s.Says("Zugriff verweigert"));
  EXPECT_TRUE(Exists(ro));
  // One file that cannot be deleted makes the exit code 1, but the other match is still removed.
  EXPECT_EQ(s.Run("ERASE *.TXT"), 1);  // the read-only one stays
  EXPECT_FALSE(Exists(s.a / "Langer Name.txt"));
  EXPECT_EQ(s.Run("DEL FEHLT.TXT"), 1);

  EXPECT_EQ(s.Run("ECHO Grüße an alle"_cp), 0);
  EXPECT_EQ(s.out, "Grüße an alle\r\n");
  // The literal is split because the e after \xe1 is a hexadecimal digit and would be read as part
  // of the escape.
  EXPECT_EQ(s.raw,
            "Gr\x81\xe1"
            "e an alle\r\n");  // code page 437 on the way out
  EXPECT_EQ(s.Run("ECHO"), 0);
  EXPECT_TRUE(s.Says("ECHO ist eingeschaltet"));
  EXPECT_EQ(s.Run("VER"), 0);
  EXPECT_TRUE(s.Says("Version " KDV_VERSION));
  EXPECT_EQ(s.Run("EXIT"), 0);
  EXPECT_EQ(s.Run("FORMAT C:"), 1);
  EXPECT_TRUE(s.Says("Befehl oder Dateiname nicht gefunden"));
  EXPECT_EQ(s.Run(""), 0);
}

TEST(Interpreter, OneLineRunsOnlyTheCommandsItNames) {
  Shell s;
  s.a.Write("QZ7.DOC", "x");
  // Only a pipe joins commands; & && ; a line end and shell syntax never do.
  const char* hostile[] = {
      "MD C:\\A & MD C:\\B",
      "MD C:\\A&&MD C:\\B",
      "MD C:\\A;MD C:\\B",
      "MD C:\\A\nMD C:\\B",
      "MD C:\\$(touch X)",
      "MD C:\\`touch X`",
      "TYPE QZ7.DOC > C:\\B\\OUT.TXT",
  };
  for (const char* line : hostile) {
    s.Run(line);
    EXPECT_FALSE(Exists(s.c / "OUT.TXT")) << line;
    EXPECT_FALSE(Exists(s.c / "B")) << line;
    EXPECT_FALSE(Exists(s.a / "X")) << line;
    EXPECT_TRUE(Exists(s.a / "QZ7.DOC")) << line;
  }
  // Names escaping the drive never reach the host.
  TempDir outside;
  s.a.Write("DATEI.TXT", "x");
  const char* escapes[] = {"MD ..\\..\\ESCAPE", "MD C:\\..\\ESCAPE",         "MD /tmp/ESCAPE",
                           "COPY ..\\*.* C:\\", "COPY A:\\DATEI.TXT ..\\..", "RD ..",
                           "DEL ..\\*.*"};
  for (const char* line : escapes) EXPECT_EQ(s.Run(line), 1) << line;
  EXPECT_FALSE(Exists(std::filesystem::path(s.a.path()).parent_path() / "ESCAPE"));
  EXPECT_FALSE(Exists("/tmp/ESCAPE"));
}

TEST(Interpreter, InteractivePromptUntilExit) {
  TempDir a, c;
  c.Mkdir("WQZ7");
  // The backslashes pass through two readers: four in the source are two for printf, which prints
  // one. env -i clears the environment, so only C: is assigned, and the prompt must still begin at
  // A:\.
  const std::string cmd = "cd '" + a.path() + "' && printf 'CD C:\\\\WQZ7\\nC:\\nECHO hallo\\nEXIT\\nECHO nie\\n' | " +
                          "env -i KORMELDAVINTE_DRIVE_C='" + c.path() + "' " + kInterpreter;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // The status of a pipeline is that of its last command, here the interpreter, so EXIT has to end
  // it with 0.
  EXPECT_EQ(pclose(p), 0);
  EXPECT_NE(out.find("A:\\>"), std::string::npos) << out;
  EXPECT_NE(out.find("C:\\WQZ7>"), std::string::npos) << out;
  EXPECT_NE(out.find("hallo"), std::string::npos) << out;
  EXPECT_EQ(out.find("nie"), std::string::npos) << out;
}

TEST(Interpreter, ByHandTheWordsMayBeSeparateArguments) {
  TempDir a, c;
  const std::string cmd =
      "cd '" + a.path() + "' && env -i KORMELDAVINTE_DRIVE_C='" + c.path() + "' " + kInterpreter + " /C MD 'C:\\WQZ7'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_TRUE(std::filesystem::is_directory(c / "WQZ7"));
}

TEST(Interpreter, TargetPatterns) {
  EXPECT_EQ(ApplyTargetPattern("QZ7.DOC", "*.BAK"), "QZ7.BAK");
  EXPECT_EQ(ApplyTargetPattern("QZ7.DOC", "A?????.*"), "AZ7.DOC");
  EXPECT_EQ(ApplyTargetPattern("QZ7.DOC", "*"), "QZ7");
}

}  // namespace
}  // namespace kdv
