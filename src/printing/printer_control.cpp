#include "printing/printer_control.h"

#include "platform/base/cp437.h"
#include "platform/msdos/checked_text_file.h"

namespace kdv {

const PrinterTable& BuiltInPrinterValues() {
  // Column 30 holds ":", the codes start in column 32. Entries 16/38 and
  // 17/39 share their codes, and the character sets skip code 4.
  static const PrinterTable values = {
      "Epson RX 80"_cp,                               // 0: printer model name
      "Drucker normieren            : 27 64"_cp,      // 1: initialise the printer
      "Papierenderkennung ein       : 27 57"_cp,      // 2: paper-end detection on
      "Papierenderkennung aus       : 27 56"_cp,      // 3: paper-end detection off
      "Seitenvorschub               : 12"_cp,         // 4: form feed
      "Perforation überspr. aus     : 27 79"_cp,      // 5: skip over perforation off
      "Perforation n Zeilen überspr.: 27 78 n"_cp,    // 6: skip over perforation by n lines
      "Normalschrift ein            : 27 80"_cp,      // 7: normal type on
      "Eliteschrift ein             : 27 77"_cp,      // 8: elite type on
      "Eliteschrift aus             : 27 80"_cp,      // 9: elite type off
      "Gedehnte Schrift ein         : 27 87 1"_cp,    // 10: expanded type on
      "Gedehnte Schrift aus         : 27 87 0"_cp,    // 11: expanded type off
      "Kleinschrift ein             : 15"_cp,         // 12: condensed type on
      "Kleinschrift aus             : 18"_cp,         // 13: condensed type off
      "Fettdruck ein                : 27 69"_cp,      // 14: bold on
      "Fettdruck aus                : 27 70"_cp,      // 15: bold off
      "Doppeldruck ein              : 27 71"_cp,      // 16: double strike on
      "Doppeldruck aus              : 27 72"_cp,      // 17: double strike off
      "Italic ein                   : 27 52"_cp,      // 18: italic on
      "Italic aus                   : 27 53"_cp,      // 19: italic off
      "Druckrichtung unidirektional : 27 85 1"_cp,    // 20: print direction unidirectional
      "Druckrichtung bidirektional  : 27 85 0"_cp,    // 21: print direction bidirectional
      "Linker Rand auf Grad n       : 27 108 n"_cp,   // 22: left margin at position n
      "Rechter Rand auf Grad n      : 27 81 n"_cp,    // 23: right margin at position n
      "Zeilenabstand auf n/72 Zoll  : 27 65 n"_cp,    // 24: line spacing n/72 inch
      "Formularlänge auf n Zeilen   : 27 67 n"_cp,    // 25: form length n lines
      "Formularlänge auf n Zoll     : 27 67 0 n"_cp,  // 26: form length n inches
      "Langsamdruck ein             : 27 115 1"_cp,   // 27: slow printing on
      "Langsamdruck aus             : 27 115 0"_cp,   // 28: slow printing off
      "Zeichensatz USA              : 27 82 0"_cp,    // 29: character set USA
      "Zeichensatz France           : 27 82 1"_cp,    // 30: character set France
      "Zeichensatz Germany          : 27 82 2"_cp,    // 31: character set Germany
      "Zeichensatz England          : 27 82 3"_cp,    // 32: character set England
      "Zeichensatz Sweden           : 27 82 5"_cp,    // 33: character set Sweden
      "Zeichensatz Italy            : 27 82 6"_cp,    // 34: character set Italy
      "Zeichensatz Spain            : 27 82 7"_cp,    // 35: character set Spain
      "Unterstreichen ein           : 27 45 1"_cp,    // 36: underline on
      "Unterstreichen aus           : 27 45 0"_cp,    // 37: underline off
      "Schönschrift (LQ) ein        : 27 71"_cp,      // 38: letter quality (LQ) on
      "Schönschrift (LQ) aus        : 27 72"_cp,      // 39: letter quality (LQ) off
      "Hochstellung ein             : 27 83 0"_cp,    // 40: superscript on
      "Hochstellung aus             : 27 84"_cp,      // 41: superscript off
      "Tiefstellung ein             : 27 83 1"_cp,    // 42: subscript on
      "Tiefstellung aus             : 27 84"_cp,      // 43: subscript off
  };
  return values;
}

bool ApplyControlLine(int k, std::string_view line, std::string& entry, Conversions& conversions) {
  if (line.size() > PrinterEntryLength) line = line.substr(0, PrinterEntryLength);
  const bool function_line = line.size() >= 32 && line[29] == ':' && line[31] != '-' && line[31] != ' ';
  if (!function_line && k != 0) return false;
  entry = conversions.TrimRight(line);
  return true;
}

void PrinterControl::InitPrinterControl() {
  built_in_ = BuiltInPrinterValues();
  table_ = built_in_;
  LoadControlFile();
}

void PrinterControl::LoadControlFile() {
  // A file of fewer lines, or none, leaves the built-in values in place.
  if (services_.CountLines(control_file_name_) < PrinterTableSize) return;

  static constexpr const char* kWhere = "PrinterControl.LoadControlFile";
  CheckedTextFile file(pc_.runtime, kWhere);
  file.Open(pc_.dos, control_file_name_);
  std::string line;
  // Lines after the 44th are never read.
  file.ForEachLine(PrinterTableSize, [&](int k) {
    file.ReadLine(line, PrinterEntryLength);
    ApplyControlLine(k, line, table_[k], conversions_);
  });
  file.Close();
}

}  // namespace kdv
