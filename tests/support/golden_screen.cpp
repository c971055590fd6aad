#include "support/golden_screen.h"

#include <cstdio>

#include "platform/headless/headless.h"

namespace kdv {
namespace {

std::string Framed(int row, const std::string& text, bool mark) {
  char number[8];
  std::snprintf(number, sizeof number, "%c%3d ", mark ? '*' : ' ', row);
  return number + ("|" + text + "|\n");
}

// Code points in a UTF-8 row.
std::size_t Columns(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

::testing::AssertionResult ScreenIs(const VideoBuffer& cells, const std::vector<std::string>& expected_rows) {
  if (expected_rows.size() > static_cast<std::size_t>(kScreenRows))
    return ::testing::AssertionFailure() << "the expected screen has " << expected_rows.size() << " rows";
  std::vector<std::string> want(kScreenRows);
  for (std::size_t i = 0; i < expected_rows.size(); ++i) {
    const std::size_t columns = Columns(expected_rows[i]);
    if (columns > static_cast<std::size_t>(kScreenColumns))
      return ::testing::AssertionFailure() << "expected row " << i + 1 << " has " << columns << " columns";
    want[i] = expected_rows[i] + std::string(kScreenColumns - columns, ' ');
  }
  for (std::string& row : want)
    if (row.empty()) row = std::string(kScreenColumns, ' ');

  std::vector<bool> differs(kScreenRows);
  int count = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    differs[row - 1] = RowText(cells, row) != want[row - 1];
    count += differs[row - 1] ? 1 : 0;
  }
  if (count == 0) return ::testing::AssertionSuccess();

  std::string message = std::to_string(count) + " row(s) differ (marked *)\nexpected:\n";
  for (int row = 1; row <= kScreenRows; ++row) message += Framed(row, want[row - 1], differs[row - 1]);
  message += "shown:\n";
  for (int row = 1; row <= kScreenRows; ++row) message += Framed(row, RowText(cells, row), differs[row - 1]);
  return ::testing::AssertionFailure() << message;
}

::testing::AssertionResult ScreenIs(const VideoBuffer& cells, std::string_view expected) {
  if (!expected.empty() && expected.front() == '\n') expected.remove_prefix(1);
  std::vector<std::string> rows;
  while (!expected.empty()) {
    const std::size_t end = expected.find('\n');
    rows.emplace_back(expected.substr(0, end));
    if (end == std::string_view::npos) break;
    expected.remove_prefix(end + 1);
  }
  return ScreenIs(cells, rows);
}

std::string FramedScreen(const VideoBuffer& cells) {
  std::string out;
  for (int row = 1; row <= kScreenRows; ++row) out += Framed(row, RowText(cells, row), false);
  return out;
}

}  // namespace kdv
