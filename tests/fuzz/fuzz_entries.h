#pragma once
// Entry functions of the fuzz targets: each takes arbitrary bytes, drives
// one reader or parser with them and checks what must hold whatever the
// bytes are. A broken rule throws FuzzViolation. The libFuzzer programs
// (tests/fuzz/targets/) and the unit test with its fixed corpus and seeded
// random cases (tests/fuzz/fuzz_test.cpp) call the same functions.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/installer.h"
#include "fieldinput/conversions.h"
#include "fieldinput/last_error.h"
#include "help/help_reader.h"
#include "interpreter/interpreter.h"
#include "platform/headless/headless.h"
#include "platform/msdos/dos.h"
#include "platform/msdos/dos_files.h"
#include "platform/msdos/dos_path.h"
#include "platform/terminal/key_decoder.h"
#include "printing/printer_control.h"
#include "support/temp_dir.h"

namespace kdv::fuzz {

struct FuzzViolation : std::logic_error {
  using std::logic_error::logic_error;
};

inline void Require(bool ok, const std::string& what) {
  if (!ok) throw FuzzViolation(what);
}

// One temporary directory per process for the targets that need files:
// drives a/ and c/ and a sentinel directory outside them.
struct FuzzDrives {
  FuzzDrives() {
    a = root.Mkdir("a");
    c = root.Mkdir("c");
    outside = root.Mkdir("outside");
    root.Write("outside/SECRET.TXT", "GEHEIM\r\n");
    Reset();
  }
  // The drives back to a small fixed content, with links out and in.
  void Reset() {
    for (const std::string& d : {a, c})
      for (const auto& e : std::filesystem::directory_iterator(d)) std::filesystem::remove_all(e.path());
    root.Write("a/F.TXT", "Zeile 1\r\nZeile 2\r\n");
    root.Mkdir("a/DIR");
    root.Write("a/DIR/G.TXT", "G\r\n");
    root.Mkdir("c/WQZ7");
    if (symlink((root / "outside").c_str(), (a + "/OUT").c_str()) != 0) std::abort();
    if (symlink((root / "outside/SECRET.TXT").c_str(), (a + "/SECRET.TXT").c_str()) != 0) std::abort();
    if (symlink("DIR", (a + "/IN").c_str()) != 0) std::abort();
  }
  Environment Env() const {
    return {{"KORMELDAVINTE_DRIVE_A", a}, {"KORMELDAVINTE_DRIVE_C", c}, {"COMSPEC", root / "NOCOMMAND"}};
  }
  // The sentinel is untouched: one file with its bytes, nothing else.
  void CheckOutside() const {
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(outside)) {
      (void)e;
      ++entries;
    }
    Require(entries == 1 && test::ReadFile(outside + "/SECRET.TXT") == "GEHEIM\r\n", "the sentinel changed");
  }
  // True when `host_path` lies in the drive root `drive_root` (both resolved).
  static bool Inside(const std::string& drive_root, const std::string& host_path) {
    char buf[PATH_MAX];
    const std::string root = realpath(drive_root.c_str(), buf) != nullptr ? std::string(buf) : drive_root;
    return host_path == root || host_path.rfind(root + "/", 0) == 0;
  }

  test::TempDir root;
  std::string a, c, outside;
};

inline FuzzDrives& Drives() {
  static FuzzDrives drives;
  return drives;
}

// The help file reader: topic search and the line and number reading.
inline void FuzzHelpReader(std::string_view data) {
  for (std::string_view topic : {"HAUPT", "1", "", "#end"}) {
    TextFile file;
    file.OpenBytes(std::string(data));
    TextReader in(file, [](int error) { Require(error == 0, "a read error on bytes in memory"); });
    int found = 0;
    for (;;) {
      int bad = 0;
      const std::optional<HelpTopic> t = FindHelpTopic(in, topic, [&bad](int code) {
        Require(code == kHelpBadWindow, "a help failure other than the bad window");
        ++bad;
      });
      if (!t) break;
      Require(++found <= static_cast<int>(data.size()) + 1, "the topic search does not advance");
      Require(t->lines.size() <= kHelpLineStore - 1, "more than 22 help lines");
      for (const auto& l : t->lines) Require(l.size() <= kHelpLineLength, "a help line over 79 characters");
    }
  }
  // Lines and numbers in the order the bytes ask for; every step advances.
  TextFile file;
  file.OpenBytes(std::string(data));
  TextReader in(file);
  std::size_t steps = 0;
  for (std::size_t i = 0; !in.Eof(); ++i) {
    Require(++steps <= data.size() + 1, "the text reader does not advance");
    const unsigned char op = data.empty() ? 0 : static_cast<unsigned char>(data[i % data.size()]);
    if (op % 3 == 0) {
      std::int32_t v = 0;
      in.ReadInteger(v);
    } else if (op % 3 == 1) {
      Require(in.ReadLine(op % 90).size() <= op % 90u, "a line longer than asked for");
    } else {
      in.SkipLine();
    }
  }
}

// The printer control file: each line judged for every entry, and the
// whole file loaded at start-up from a drive.
inline void FuzzControlFile(std::string_view data) {
  LastError last_error;
  Conversions conversions(last_error);
  std::size_t start = 0;
  for (int line_no = 0; start <= data.size() && line_no < 60; ++line_no) {
    const std::size_t end = std::min(data.find('\n', start), data.size());
    const std::string_view line = data.substr(start, end - start);
    for (int k = 0; k < PrinterTableSize; ++k) {
      std::string entry = "unverändert";
      const bool taken = ApplyControlLine(k, line, entry, conversions);
      Require(entry.size() <= PrinterEntryLength, "a control entry over 79 characters");
      Require(taken || entry == "unverändert", "an entry changed by a line not taken");
      if (taken && !entry.empty()) Require(entry.back() != ' ', "a taken line keeps trailing blanks");
    }
    start = end + 1;
  }
  FuzzDrives& d = Drives();
  d.Reset();
  std::ofstream(d.a + "/STANDARD.DT", std::ios::binary) << data;
  HeadlessPc h;
  Require(h.pc.dos.Start(d.Env(), d.a).empty(), "the drives do not boot");
  LastError le;
  DosServices services(h.pc, le);
  PrinterControl control(h.pc, services, le);
  try {
    control.InitPrinterControl();
  } catch (const ProgramExit& e) {
    Require(false, "loading the control file stopped the program: " + e.report);
  }
  for (const auto& entry : control.PrinterControlTable())
    Require(entry.size() <= PrinterEntryLength, "a loaded entry over 79 characters");
}

// The reference for the text-file line rules: CR ends a line, one LF right
// after it belongs to the line end, Ctrl-Z or the end ends the file.
inline std::vector<std::string> ReferenceLines(std::string_view data, std::size_t max) {
  const std::string_view text = data.substr(0, data.find('\x1a'));
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t cr = std::min(text.find('\r', pos), text.size());
    lines.emplace_back(text.substr(pos, std::min(cr - pos, max)));
    pos = cr;
    if (pos < text.size()) {
      ++pos;
      if (pos < text.size() && text[pos] == '\n') ++pos;
    }
  }
  return lines;
}

// The run-time's text-file line reader over a real file on a drive.
inline void FuzzTextFile(std::string_view data) {
  FuzzDrives& d = Drives();
  std::ofstream(d.a + "/T.TXT", std::ios::binary | std::ios::trunc) << data;
  Dos dos;
  Require(dos.Start(d.Env(), d.a).empty(), "the drives do not boot");
  const std::size_t max = data.empty() ? 255 : static_cast<unsigned char>(data[0]);
  TextFile file;
  Require(file.Open(dos, "A:\\T.TXT") == kDosOk, "the file does not open");
  std::vector<std::string> lines;
  while (!file.Eof()) {
    Require(file.TakeError() == 0, "a read fault on a plain file");
    std::string line;
    Require(file.ReadLine(line, max) == kDosOk, "a line read failed");
    Require(line.size() <= max, "a line longer than asked for");
    lines.push_back(line);
    Require(lines.size() <= data.size() + 1, "the line reader does not advance");
  }
  static_cast<void>(file.Close());
  Require(lines == ReferenceLines(data, max), "the lines differ from the line rules");
}

// The document viewer loading and showing a file of these bytes, leaving
// with Esc after a few moves.
inline void FuzzViewer(std::string_view data) {
  FuzzDrives& d = Drives();
  std::ofstream(d.a + "/DOC.TXT", std::ios::binary | std::ios::trunc) << data;
  HeadlessDisplay display;
  ScriptedKeys keys;
  RecordingSpeaker speaker;
  VirtualClock clock;
  PcConfig config;
  config.environment = d.Env();
  config.start_directory = d.a;
  Pc pc(display, keys, speaker, clock, config);
  Installer in(pc);
  in.Start();
  for (std::uint8_t scan : {81, 81, 79, 72, 73, 71, 80, 80, 81}) keys.Extended(scan);
  keys.Char(27);
  try {
    in.viewer.ViewDocument("DOC.TXT");
  } catch (const KeyScriptExhausted&) {
    Require(false, "the viewer did not end with Esc");
  } catch (const ProgramExit& e) {
    Require(false, "the viewer stopped the program: " + e.report);
  }
  Require(in.windows.Depth() == 0, "the viewer left a screen image");
  Require(pc.runtime.HeapUsed() == 0, "the viewer left heap blocks");
  Require(in.viewer.LineCount() <= MaxDocumentLines, "more lines than the viewer holds");
  Require(in.viewer.LineCount() ==
              static_cast<int>(std::min<std::size_t>(ReferenceLines(data, 79).size(), MaxDocumentLines)),
          "the viewer's line count differs from the line rules");
}

// The DOS path canonicaliser: every result is a drive and canonical names,
// and what it names on a mapped drive resolves inside that drive.
inline void FuzzDosPath(std::string_view data) {
  FuzzDrives& d = Drives();
  Dos dos;
  Require(dos.Start(d.Env(), d.a).empty(), "the drives do not boot");
  const bool wildcards = !data.empty() && (data[0] & 1) != 0;
  const std::string text(data);
  if (!data.empty() && (data[0] & 2) != 0) static_cast<void>(dos.ChangeDirectory("DIR"));
  DosPath p;
  const int rc = dos.Canonicalize(text, p, wildcards);
  (void)dos.FullPath(text);
  if (rc == kDosOk) {
    Require(p.drive >= 0 && p.drive < kDosDrives, "a drive out of range");
    for (std::size_t i = 0; i < p.names.size(); ++i) {
      const std::string& n = p.names[i];
      Require(!n.empty() && n != "." && n != "..", "a name that moves: " + n);
      Require(n.find_first_of(std::string("\\/:\0", 4)) == std::string::npos, "a separator inside a name");
      const bool last = i + 1 == p.names.size();
      std::string canon;
      Require(CanonicalName(n, canon, wildcards && last) && canon == n, "a name that is not canonical: " + n);
    }
    HostEntry e;
    if (dos.Stat(p, e) == kDosOk) {
      const std::string& root = p.drive == 0 ? d.a : d.c;
      Require(FuzzDrives::Inside(root, e.host_path), "a path resolved out of its drive: " + e.host_path);
    }
  }
  // A change of directory keeps the current directory on its drive and canonical.
  if (dos.ChangeDirectory(text) == kDosOk) {
    const std::string cwd = dos.CurrentDirectory(0);
    DosPath q;
    Require(dos.Canonicalize(cwd, q) == kDosOk && q.Text() == cwd, "the current directory is not canonical: " + cwd);
    HostEntry e;
    if (!q.names.empty() && dos.Stat(q, e) == kDosOk)
      Require(FuzzDrives::Inside(q.drive == 0 ? d.a : d.c, e.host_path), "the current directory left its drive");
  }
}

// The interpreter's command line: any line runs at most one command and
// stays on the drives.
inline void FuzzCommandLine(std::string_view data) {
  FuzzDrives& d = Drives();
  d.Reset();
  Dos dos;
  Require(dos.Start(d.Env(), d.a).empty(), "the drives do not boot");
  std::string output;
  CommandInterpreter interpreter(dos, [&output](std::string_view bytes) {
    if (output.size() < (1u << 20)) output.append(bytes);
  });
  // A line is what DOS hands over: at most 126 characters after "/C ".
  const std::string line(data.substr(0, 123));
  const int rc = interpreter.Run(line);
  Require(rc == 0 || rc == 1, "a result other than 0 or 1");
  Require(output.find("GEHEIM") == std::string::npos, "read through a link out of the drive");
  d.CheckOutside();
}

// The terminal key decoder: characters, the table's sequences and time in the order the
// bytes say. Every PC key is well formed, and a pending Esc is always decided.
inline void FuzzKeyDecoder(std::string_view data) {
  VirtualClock clock;
  KeyDecoder decoder(clock);
  std::size_t popped = 0;
  auto drain = [&] {
    while (decoder.HasKey()) {
      const PcKey k = decoder.PopKey();
      Require(k.ch != 0 || k.scan != 0 || k.ctrl_break, "an extended key without a scan code");
      Require(++popped <= data.size() * 4 + 8, "more keys than input");
    }
  };
  for (std::size_t i = 0; i < data.size();) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (b == 0xFF && i + 1 < data.size()) {
      clock.Advance(static_cast<unsigned char>(data[i + 1]));
      decoder.Tick();
      i += 2;
    } else if (b == 0xFE && i + 2 < data.size()) {
      static const std::vector<KeySequence> table = KeySequences();
      const std::size_t n = (static_cast<std::size_t>(static_cast<unsigned char>(data[i + 1])) << 8) |
                            static_cast<unsigned char>(data[i + 2]);
      decoder.FeedBytes(table[n % table.size()].bytes);
      i += 3;
    } else if (b == 0xFD && i + 3 < data.size()) {
      const char32_t cp = (static_cast<char32_t>(static_cast<unsigned char>(data[i + 1])) << 16) |
                          (static_cast<char32_t>(static_cast<unsigned char>(data[i + 2])) << 8) |
                          static_cast<unsigned char>(data[i + 3]);
      decoder.FeedChar(cp);
      i += 4;
    } else {
      std::size_t j = i;
      while (j < data.size() && static_cast<unsigned char>(data[j]) < 0xFD) ++j;
      if (j == i) ++j;
      decoder.FeedBytes(data.substr(i, j - i));
      i = j;
    }
    Require(decoder.MsUntilDecided() <= KeyDecoder::kEscDelayMs, "a wait longer than the Esc delay");
    drain();
  }
  clock.Advance(KeyDecoder::kEscDelayMs + 1);
  decoder.Tick();
  drain();
  Require(!decoder.Pending(), "input still pending after the Esc delay");
}

}  // namespace kdv::fuzz
