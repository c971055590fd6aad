#pragma once
// The lines both programs write outside the full screen (errors, refusals,
// notes after the end): each fits a terminal of 80 columns, and reaches it in
// the locale's character set.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kdv {

inline constexpr std::size_t kMessageColumns = 80;
// What a continuation line starts with.
inline constexpr std::string_view kMessageIndent = "  ";

// The columns a UTF-8 text takes: one per character (a byte that is no
// UTF-8 counts as a character of the locale's own set).
std::size_t DisplayColumns(std::string_view text);

// One message as lines of at most `columns` columns: broken at blanks, the
// continuation lines indented; a word too long for a line of its own is cut
// where the line is full.
std::vector<std::string> WrapMessage(std::string_view message, std::size_t columns = kMessageColumns);

// The message, wrapped, as text for the terminal: in the locale's
// character set, each line ending in a newline.
std::string MessageText(std::string_view message);

// Writes one message (UTF-8, no newline) to standard error as MessageText.
void WriteMessage(std::string_view message);

}  // namespace kdv
