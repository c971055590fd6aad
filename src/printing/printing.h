#pragma once
// Printing a document: the page-pause question, the switch-on prompt, the
// printer readiness test and the page loop that sends the document line by
// line to LPT1, half a second per line, with Esc to interrupt and a stop for
// a new sheet every page when asked. The text goes out unchanged, each line
// followed by CR LF; the document is read line by line, never whole.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/boxes.h"
#include "console/screen.h"
#include "dos/dos_services.h"
#include "platform/machine/pc.h"
#include "platform/msdos/printer_port.h"

namespace kdv {

inline constexpr int LinesPerPausedPage = 65;
inline constexpr int LinesPerBlock = 10000;
inline constexpr std::size_t MaxPrintedLine = 255;
inline constexpr std::size_t MaxDocumentName = 255;
inline constexpr unsigned PrintLineDelay = 500;
inline constexpr unsigned PrintToneFrequency = 880;
inline constexpr unsigned PrintToneDuration = 200;
inline constexpr std::uint8_t RawEsc = 27;

class DocumentPrinter {
 public:
  // The printer port is the channel bound to LPT1 at start-up; it belongs to
  // whoever builds the system. Every printed document is one job on it.
  DocumentPrinter(Pc& pc, Screen& screen, Boxes& boxes, DosServices& services, PrinterPort& printer)
      : pc_(pc), screen_(screen), boxes_(boxes), services_(services), printer_(printer) {}

  void PrintDocument(std::string_view name);
  // Writes one blank as the test character; asks the user to switch the
  // printer on while it fails. False when the user gives up.
  bool PrinterReady();

 private:
  std::uint8_t ReadRawKey();
  int WritePrinter(std::string_view bytes);
  void Tone();
  void WriteStatus();
  void PrintPages(const std::string& name);

  Pc& pc_;
  Screen& screen_;
  Boxes& boxes_;
  DosServices& services_;
  PrinterPort& printer_;
  // The state of one print job, set afresh by every call.
  bool pause_at_page_end_ = false;      // the answer to the page question
  int lines_per_page_ = LinesPerBlock;  // document lines, not printed rows
  std::uint8_t last_key_ = 0;           // the key read last by any raw read
};

}  // namespace kdv
