#include "platform/base/message_lines.h"

#include <cstdio>

#include "platform/base/codeset.h"
#include "platform/base/cp437.h"

namespace kdv {
namespace {

// The bytes of the first `columns` characters of text.
std::size_t BytesOfColumns(std::string_view text, std::size_t columns) {
  std::size_t i = 0;
  for (; i < text.size() && columns > 0; --columns) i += Utf8SequenceLength(text, i);
  return i;
}

}  // namespace

std::size_t DisplayColumns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size(); i += Utf8SequenceLength(text, i)) ++columns;
  return columns;
}

std::vector<std::string> WrapMessage(std::string_view message, std::size_t columns) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t used = 0;  // columns of line
  const auto start_continuation = [&] {
    lines.push_back(std::move(line));
    line.assign(kMessageIndent);
    used = kMessageIndent.size();
  };
  std::size_t pos = 0;
  while (pos < message.size()) {
    // The blanks before the next word, and the word.
    std::size_t word_start = message.find_first_not_of(' ', pos);
    if (word_start == std::string_view::npos) break;
    const std::size_t word_end = std::min(message.find(' ', word_start), message.size());
    std::string_view blanks = message.substr(pos, word_start - pos);
    std::string_view word = message.substr(word_start, word_end - word_start);
    pos = word_end;
    std::size_t width = DisplayColumns(word);
    const bool first = lines.empty() && used == 0;
    if (!first && used + blanks.size() + width > columns) {
      // Onto a line of its own, unless even that cannot hold it: then it
      // fills this line and is cut.
      if (kMessageIndent.size() + width <= columns || used + blanks.size() >= columns) {
        start_continuation();
        blanks = {};
      }
    }
    line.append(blanks);
    used += blanks.size();
    while (used + width > columns) {
      const std::size_t fits = BytesOfColumns(word, columns - used);
      line.append(word.substr(0, fits));
      word.remove_prefix(fits);
      width = DisplayColumns(word);
      start_continuation();
    }
    line.append(word);
    used += width;
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string MessageText(std::string_view message) {
  std::string text;
  for (const std::string& line : WrapMessage(message)) text += InLocaleCodeset(line) + "\n";
  return text;
}

void WriteMessage(std::string_view message) {
  const std::string text = MessageText(message);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kdv
