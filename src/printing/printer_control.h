#pragma once
// The printer control table: the printer's model name and, for 43 printer
// functions, the control codes that switch them, as texts. It starts from
// built-in values and may be replaced, line by line, by the control file
// "STANDARD.DT" read once at start-up.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "dos/dos_services.h"
#include "fieldinput/conversions.h"
#include "platform/machine/pc.h"

namespace kdv {

inline constexpr int PrinterTableSize = 44;
inline constexpr std::size_t PrinterEntryLength = 79;
using PrinterTable = std::array<std::string, PrinterTableSize>;

// The 44 built-in entries, code page 437.
const PrinterTable& BuiltInPrinterValues();

// The judgement of one control-file line (already cut to 79 characters) for
// entry k: a function line is taken when it is at least 32 characters long,
// has ":" in column 30 and neither "-" nor a blank in column 32; line 1 (k =
// 0) is taken whatever it holds. Returns true when `entry` was replaced.
// A taken line is stored without its trailing blanks (TrimRight).
bool ApplyControlLine(int k, std::string_view line, std::string& entry, Conversions& conversions);

class PrinterControl {
 public:
  PrinterControl(Pc& pc, DosServices& services, LastError& last_error)
      : pc_(pc), services_(services), conversions_(last_error) {}

  // Start-up step: built-in values, copied to the working table, then the
  // control file.
  void InitPrinterControl();
  // Replaces entries from the control file when it has at least 44 lines.
  void LoadControlFile();

  const PrinterTable& BuiltInPrinterTable() const { return built_in_; }
  const PrinterTable& PrinterControlTable() const { return table_; }
  const std::string& ControlFileName() const { return control_file_name_; }

 private:
  Pc& pc_;
  DosServices& services_;
  Conversions conversions_;  // TrimRight, on the shared status byte
  PrinterTable built_in_;
  PrinterTable table_;
  std::string control_file_name_ = "STANDARD.DT";
};

}  // namespace kdv
