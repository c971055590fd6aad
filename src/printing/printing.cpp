#include "printing/printing.h"

#include "platform/base/cp437.h"
#include "platform/msdos/checked_text_file.h"

namespace kdv {

namespace {

constexpr const char* kWhere = "PrintDocument";

bool IsYes(std::uint8_t ch) { return ch == 'j' || ch == 'J'; }
bool IsNo(std::uint8_t ch) { return ch == 'n' || ch == 'N'; }

}  // namespace

std::uint8_t DocumentPrinter::ReadRawKey() {
  last_key_ = pc_.console.ReadKey();
  return last_key_;
}

void DocumentPrinter::Tone() {
  pc_.console.Sound(PrintToneFrequency);
  pc_.console.Delay(PrintToneDuration);
  pc_.console.NoSound();
}

void DocumentPrinter::WriteStatus() {
  screen_.WriteAt(33, 12, " Druck läuft ..."_cp);
  screen_.WriteAt(30, 13, "Unterbrechen mit [Esc]"_cp);
}

int DocumentPrinter::WritePrinter(std::string_view bytes) {
  const int result = printer_.Write(bytes);
  // A Ctrl-Break cuts a stalled write short: it ends the program, and the
  // write's failure is not what the user gets to see.
  pc_.console.CheckBreak();
  return result;
}

bool DocumentPrinter::PrinterReady() {
  Runtime& runtime = pc_.runtime;
  for (;;) {
    // The printer's answer is taken here, not by the automatic check.
    const bool was_checking = runtime.IoCheck();
    runtime.SuspendIoCheck();
    runtime.SetIoResult(WritePrinter(" "), "PrinterReady");
    if (was_checking) runtime.ResumeIoCheck();
    if (runtime.TakeIoResult() == 0) return true;
    if (!boxes_.AskYesNo(6, 19, "", "Drucker nicht betriebsbereit! Bitte einschalten. Fertig"_cp)) return false;
  }
}

void DocumentPrinter::PrintDocument(std::string_view name_arg) {
  const std::string name(name_arg.substr(0, MaxDocumentName));
  Console& con = pc_.console;
  last_key_ = 0;

  if (!services_.FileExists(name)) {
    boxes_.ShowMessage(15, 17, "* Achtung *"_cp, std::string("Ich kann die Datei "_cp) + name + " nicht finden!");
    con.ClrScr();
    return;
  }

  screen_.ClearArea(20, 10, 60, 15);
  screen_.DrawBox(12, 9, 68, 13, BoxDouble);
  screen_.WriteAt(15, 11, "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"_cp);
  std::uint8_t answer;
  do {
    answer = ReadRawKey();
  } while (!IsYes(answer) && !IsNo(answer));
  pause_at_page_end_ = IsYes(answer);
  lines_per_page_ = pause_at_page_end_ ? LinesPerPausedPage : LinesPerBlock;

  screen_.ClearArea(3, 4, 77, 23);
  screen_.DrawBox(22, 10, 58, 14, BoxDouble);
  Tone();
  screen_.WriteAt(25, 11, "Bitte den Drucker einschalten!"_cp);
  screen_.WriteAt(30, 12, "Abbrechen mit [Esc]"_cp);
  screen_.WriteAt(25, 13, "Weiter mit irgendeiner Taste..."_cp);
  if (ReadRawKey() != RawEsc && PrinterReady()) {
    // From the readiness test's blank on, this is one print job: it is
    // handed over when printing ends, however it ends.
    struct EndJob {
      PrinterPort& printer;
      ~EndJob() { printer.EndJob(); }
    } end_job{printer_};
    PrintPages(name);
  }
  con.CheckBreak();  // pressed while the job was handed over
  con.ClrScr();
}

void DocumentPrinter::PrintPages(const std::string& name) {
  Runtime& runtime = pc_.runtime;
  Console& con = pc_.console;
  CheckedTextFile file(runtime, kWhere);
  file.Open(pc_.dos, name);

  // Reads one line into `line`; true when the file is at its end after it.
  auto read_line = [&](std::string& line) {
    file.ReadLine(line, MaxPrintedLine);
    return file.AtEnd();
  };

  std::string line;
  bool at_end = false;
  do {
    screen_.ClearArea(20, 10, 60, 15);
    WriteStatus();
    for (int i = 1; i <= lines_per_page_; ++i) {
      if (read_line(line)) {
        at_end = true;
        i = lines_per_page_;
      }
      line += "\r\n";
      runtime.SetIoResult(WritePrinter(line), kWhere);
      con.Delay(PrintLineDelay);
      // An Esc takes effect after the line in progress; other keys are
      // read and ignored.
      if (con.KeyPressed() && ReadRawKey() == RawEsc) {
        Tone();
        screen_.WriteAt(33, 12, "  Weiter? (J/N)  "_cp);
        screen_.WriteAt(30, 13, std::string(22, ' '));
        if (IsNo(ReadRawKey())) {
          last_key_ = RawEsc;
          i = lines_per_page_;
          pause_at_page_end_ = false;
        } else {
          // An Esc here stays the last key and ends printing after the page.
          WriteStatus();
        }
      }
    }
    if (pause_at_page_end_) {
      screen_.ClearArea(20, 10, 60, 15);
      screen_.DrawBox(22, 11, 58, 15, BoxDouble);
      screen_.WriteAt(26, 12, "Bitte ein neues Blatt einlegen!"_cp);
      screen_.WriteAt(26, 13, "Weiter mit irgendeiner Taste..."_cp);
      screen_.WriteAt(26, 14, "     Abbrechen mit [Esc]..."_cp);
      ReadRawKey();
    }
  } while (!at_end && last_key_ != RawEsc);

  file.Close();
}

}  // namespace kdv
