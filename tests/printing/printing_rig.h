#pragma once
// A headless PC with a DOS on a temporary start directory, the console
// toolkit, the file services, a printer port and the document printer.
// Keys are scripted as a user would press them: answers to what the program
// waits for, or keys typed at a moment of the virtual clock, which the
// key-pressed test sees from then on.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "console/boxes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/windows.h"
#include "dos/dos_services.h"
#include "platform/base/cp437.h"
#include "platform/headless/headless.h"
#include "platform/msdos/printer_port.h"
#include "printing/printer_control.h"
#include "printing/printing.h"
#include "support/temp_dir.h"

namespace kdv::test {

class UserKeys : public KeySource {
 public:
  explicit UserKeys(VirtualClock& clock) : clock_(clock) {}

  // Called at every read with the key about to be delivered.
  std::function<void(const PcKey&)> on_read;

  // A key pressed when the program waits for one (never seen before).
  void Answer(std::uint8_t ch, std::function<void()> action = {}) { script_.push_back({ch, 0, false, action}); }
  // A key typed at `at_ms`: from then on a key-pressed test sees it.
  void TypeAt(std::uint64_t at_ms, std::uint8_t ch, std::uint8_t scan = 0) {
    script_.push_back({ch, scan, true, {}, at_ms});
  }
  std::size_t pending() const { return script_.size(); }
  // Ctrl-Break pressed once `pressed` answers true, whatever the program does.
  void BreakWhen(std::function<bool()> pressed) { break_when_ = std::move(pressed); }

  bool BreakPending() override { return break_when_ && break_when_(); }
  PcKey WaitKey() override {
    if (BreakPending()) {
      break_when_ = {};
      return PcKey{0, 0, true};
    }
    if (script_.empty()) throw KeyScriptExhausted();
    Entry e = script_.front();
    script_.pop_front();
    if (e.typed && e.at_ms > clock_.NowMs()) clock_.Advance(e.at_ms - clock_.NowMs());
    const PcKey key{e.ch, e.scan, false};
    if (on_read) on_read(key);
    if (e.action) e.action();
    return key;
  }
  bool KeyAvailable() override {
    return BreakPending() || (!script_.empty() && script_.front().typed && script_.front().at_ms <= clock_.NowMs());
  }

 private:
  struct Entry {
    std::uint8_t ch;
    std::uint8_t scan;
    bool typed;
    std::function<void()> action;
    std::uint64_t at_ms = 0;
  };
  VirtualClock& clock_;
  std::deque<Entry> script_;
  std::function<bool()> break_when_;
};

struct PrintingRig {
  explicit PrintingRig(std::string printer_target = "")
      : pc(display, keys, speaker, clock, Config(start, c_drive)),
        screen(pc),
        keys_in(pc.console),
        windows(pc, screen),
        boxes(screen, keys_in, windows),
        services(pc, last_error),
        port(printer_target == "*" ? start / "LPT1.OUT" : printer_target, pc.notes),
        printer(pc, screen, boxes, services, port),
        control(pc, services, last_error) {
    windows.SetFatalReport([this](std::string_view message) { boxes.ShowFatalError(message); });
    port.SetBreakTest([this] { return pc.console.BreakPressed(); });  // as the installer does
    pc.console.Start();
    screen.InitColours();
    windows.InitWindows();
    screen.InitScreenToolkit();
  }

  static PcConfig Config(const TempDir& start, const TempDir& c_drive) {
    PcConfig c;
    c.environment = {{"KORMELDAVINTE_DRIVE_C", c_drive.path()}, {"COMSPEC", ""}};
    c.start_directory = start.path();
    return c;
  }

  // What the printer received so far (for the "*" target, a file).
  std::string Printed() const { return ReadFile(start / "LPT1.OUT"); }
  std::string Text(int col, int row, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(pc.video.Char(col + i, row)));
    return Cp437ToUtf8(s);
  }
  std::string Row(int row) const { return Text(1, row, 80); }

  TempDir start, c_drive;
  HeadlessDisplay display;
  VirtualClock clock;
  UserKeys keys{clock};
  RecordingSpeaker speaker;
  Pc pc;
  Screen screen;
  Keys keys_in;
  Windows windows;
  Boxes boxes;
  LastError last_error;
  DosServices services;
  PrinterPort port;
  DocumentPrinter printer;
  PrinterControl control;
};

}  // namespace kdv::test
