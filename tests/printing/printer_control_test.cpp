#include "printing/printer_control.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/base/cp437.h"
#include "printing_rig.h"

namespace kdv {
namespace {

using test::PrintingRig;

// A function line: the name filled with blanks to column 29, ":" in 30, a
// blank in 31, the codes from 32 on.
std::string FunctionLine(const std::string& name, const std::string& codes) {
  std::string s = name;
  // resize also cuts a longer name, so the colon lands at index 29, which is column 30, in either
  // case.
  s.resize(29, ' ');
  return s + ": " + codes;
}

// The number in each line makes it unique, so a table shifted by one entry would not pass.
std::vector<std::string> WellFormedLines(int count) {
  std::vector<std::string> lines;
  lines.push_back("Testdrucker TD 9");
  for (int k = 1; k < count; ++k)
    lines.push_back(FunctionLine("Funktion " + std::to_string(k), "27 " + std::to_string(k)));
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

TEST(BuiltInPrinterTable, HasTheFortyFourEntriesInTheirLengths) {
  // Lengths in code page 437 bytes, entry 0 to 43.
  const int lengths[PrinterTableSize] = {11, 36, 36, 36, 33, 36, 38, 36, 36, 36, 38, 38, 33, 33, 36,
                                         36, 36, 36, 36, 36, 38, 38, 39, 38, 38, 38, 40, 39, 39, 38,
                                         38, 38, 38, 38, 38, 38, 38, 38, 36, 36, 38, 36, 38, 36};
  const PrinterTable& t = BuiltInPrinterValues();
  for (int k = 0; k < PrinterTableSize; ++k) {
    EXPECT_EQ(static_cast<int>(t[k].size()), lengths[k]) << "entry " << k;
    // Entry 0 is the model name and has no columns to check.
    if (k > 0) {
      EXPECT_EQ(t[k][29], ':') << "entry " << k;
      EXPECT_EQ(t[k][30], ' ') << "entry " << k;
    }
  }
  EXPECT_EQ(t[0], "Epson RX 80");
  EXPECT_EQ(t[5],
            "Perforation \x81"
            "berspr. aus     : 27 79");  // ü in code page 437
  // Index 29 is the colon, so these comparisons cover the codes without the name.
  EXPECT_EQ(t[25].substr(29), ": 27 67 n");
  EXPECT_EQ(t[26].substr(29), ": 27 67 0 n");
  EXPECT_EQ(t[32].substr(29), ": 27 82 3");
  EXPECT_EQ(t[33], "Zeichensatz Sweden           : 27 82 5");
  EXPECT_EQ(t[16].substr(29), t[38].substr(29));
  EXPECT_EQ(t[17].substr(29), t[39].substr(29));
  EXPECT_EQ(t[38].substr(0, 4), "Sch\x94");  // ö
}

TEST(PrinterControl, WithoutControlFileEveryEntryIsBuiltIn) {
  PrintingRig rig;
  rig.control.InitPrinterControl();
  EXPECT_EQ(rig.control.ControlFileName(), "STANDARD.DT");
  EXPECT_EQ(rig.control.BuiltInPrinterTable(), BuiltInPrinterValues());
  EXPECT_EQ(rig.control.PrinterControlTable(), BuiltInPrinterValues());
  EXPECT_EQ(rig.control.PrinterControlTable()[0], "Epson RX 80");
  EXPECT_EQ(rig.last_error.Peek(), 1) << "the line count of a missing file";
}

TEST(PrinterControl, FortyThreeLinesChangeNothingFortyFourReplaceEveryEntry) {
  for (int count : {43, 44, 45}) {
    PrintingRig rig;
    std::vector<std::string> lines = WellFormedLines(count);
    if (count == 45) lines[44] = FunctionLine("Nie gelesen", "99");
    rig.start.Write("STANDARD.DT", Join(lines));
    rig.control.InitPrinterControl();
    const PrinterTable& t = rig.control.PrinterControlTable();
    for (int k = 0; k < PrinterTableSize; ++k) {
      // The number of lines decides first: with 43, even the well-formed ones are ignored, the
      // model name included.
      if (count == 43) {
        EXPECT_EQ(t[k], BuiltInPrinterValues()[k]) << count << " lines, entry " << k;
      } else {
        EXPECT_EQ(t[k], lines[k]) << count << " lines, entry " << k;
      }
    }
    EXPECT_EQ(rig.control.BuiltInPrinterTable(), BuiltInPrinterValues());
  }
}

TEST(PrinterControl, JudgesEachLineByItsColumns) {
  struct Case {
    int line;  // 1-based line of the file
    std::string text;
    std::string expected;  // "" = built-in value stays
    const char* what;
  };
  const std::string ninety = FunctionLine("Neunzig", "27 " + std::string(90 - 35, '7'));
  const std::vector<Case> cases = {
      {13, FunctionLine("Kleinschrift ein", "-"), "", "'-' in column 32"},
      {13, FunctionLine("Kleinschrift ein", " 15"), "", "blank in column 32"},
      {14, FunctionLine("Kleinschrift aus", "18   ") + "   ", FunctionLine("Kleinschrift aus", "18"),
       "trailing blanks removed"},
      {1, "", "", "an empty first line makes entry 0 empty"},
      {2, std::string(28, 'x') + ":  27 64", "", "':' in column 29"},
      {3, FunctionLine("Kurz", "").substr(0, 31), "", "shorter than 32 characters"},
      {4, std::string(29, 'x') + "=" + " 27 9", "", "no ':' in column 30"},
      {5, FunctionLine("Spalte 31", "27 79").replace(30, 1, "x"),
       FunctionLine("Spalte 31", "27 79").replace(30, 1, "x"), "column 31 is not examined"},
      {6, ninety, ninety.substr(0, 79), "a 90-character line by its first 79"},
  };
  for (const Case& c : cases) {
    PrintingRig rig;
    std::vector<std::string> lines(44);
    // The added X makes each line differ from its built-in entry, so a neighbour holding it must
    // have come from the file.
    for (int k = 0; k < 44; ++k) lines[k] = BuiltInPrinterValues()[k] + "X";  // every other line taken
    lines[c.line - 1] = c.text;
    rig.start.Write("STANDARD.DT", Join(lines));
    rig.control.InitPrinterControl();
    const PrinterTable& t = rig.control.PrinterControlTable();
    const std::string expected =
        c.line == 1 ? c.expected : (c.expected.empty() ? BuiltInPrinterValues()[c.line - 1] : c.expected);
    EXPECT_EQ(t[c.line - 1], expected) << c.what;
    EXPECT_EQ(t[c.line == 1 ? 1 : 0], lines[c.line == 1 ? 1 : 0]) << c.what << ": the neighbours are still read";
  }
}

TEST(PrinterControl, FirstLineIsTheModelNameWhateverItHolds) {
  PrintingRig rig;
  std::vector<std::string> lines = WellFormedLines(44);
  // This would pass as a function line, yet it goes into entry 0 like any other name; only its
  // trailing blanks are lost.
  lines[0] = FunctionLine("Drucker normieren", "27 64") + "  ";
  rig.start.Write("STANDARD.DT", Join(lines));
  rig.control.InitPrinterControl();
  EXPECT_EQ(rig.control.PrinterControlTable()[0], FunctionLine("Drucker normieren", "27 64"));
}

TEST(PrinterControl, BadControlFilesNeitherCrashNorHang) {
  // The fixed seed gives the same bytes in every run.
  std::mt19937 random(8);
  std::string binary;
  for (int i = 0; i < 200000; ++i) binary.push_back(static_cast<char>(random() % 256));
  // 0x1A is the DOS end-of-file character. Replacing it in a second copy lets a reader that stops
  // there work through the rest of the garbage too.
  std::string binary_without_eof = binary;
  for (char& ch : binary_without_eof)
    if (ch == '\x1a') ch = '\r';
  std::vector<std::string> long_lines = WellFormedLines(45);
  for (auto& l : long_lines) l += std::string(100000 - l.size(), 'L');

  for (const std::string& content : {binary, binary_without_eof, Join(long_lines)}) {
    PrintingRig rig;
    rig.start.Write("STANDARD.DT", content);
    rig.control.InitPrinterControl();
    // Random bytes allow no exact expectation, only that no entry exceeds its maximum length.
    for (const std::string& entry : rig.control.PrinterControlTable()) EXPECT_LE(entry.size(), PrinterEntryLength);
  }
  // The 100,000-character lines are taken by their first 79 characters.
  PrintingRig rig;
  rig.start.Write("STANDARD.DT", Join(long_lines));
  rig.control.InitPrinterControl();
  for (int k = 0; k < PrinterTableSize; ++k)
    EXPECT_EQ(rig.control.PrinterControlTable()[k], long_lines[k].substr(0, 79)) << k;
}

TEST(PrinterControl, TheShippedControlFileReplacesEveryEntry) {
  const std::string shipped = std::string(KDV_BINARY_DIR) + "/dist/STANDARD.DT";
  if (!test::Exists(shipped)) GTEST_SKIP() << "the sample distribution is not built";
  PrintingRig rig;
  rig.start.Write("STANDARD.DT", test::ReadFile(shipped));
  rig.control.InitPrinterControl();
  const PrinterTable& t = rig.control.PrinterControlTable();
  const std::string bytes = test::ReadFile(shipped);
  std::size_t from = 0;
  for (int k = 0; k < PrinterTableSize; ++k) {
    const std::size_t end = bytes.find("\r\n", from);
    ASSERT_NE(end, std::string::npos);
    // The line is compared without its CR LF. As entries lose trailing blanks and end after 79
    // characters, this also requires the shipped lines to have neither blanks at the end nor
    // excess length.
    EXPECT_EQ(t[k], bytes.substr(from, end - from)) << "entry " << k << " was not taken";
    if (k > 0) {
      // The first 29 characters are the name, so the file may change the codes of a function but
      // not which function an entry stands for.
      EXPECT_EQ(t[k].substr(0, 29), BuiltInPrinterValues()[k].substr(0, 29)) << "entry " << k;
    }
    from = end + 2;
  }
  // A different model name shows that the file was read; the name checks above would also hold for
  // the built-in table.
  EXPECT_NE(t[0], BuiltInPrinterValues()[0]);
}

TEST(ApplyControlLine, EmptyFirstLineReportsTheEmptyTrim) {
  LastError last_error;
  Conversions conversions(last_error);
  // A leftover value, so that the check below proves the entry was overwritten and not merely
  // empty from the start.
  std::string entry = "alt";
  EXPECT_TRUE(ApplyControlLine(0, "", entry, conversions));
  EXPECT_EQ(entry, "");
  EXPECT_EQ(last_error.Peek(), 10);
  // Clears the 10 from the first call, which would otherwise still be there at the last check.
  last_error.Set(0);
  EXPECT_TRUE(ApplyControlLine(0, "   ", entry, conversions));
  EXPECT_EQ(last_error.Peek(), 0) << "blanks only leave the status alone";
}

}  // namespace
}  // namespace kdv
