#include "help/help_reader.h"

#include <limits>

namespace kdv {

namespace {

// A word longer than this cannot be a number that fits.
constexpr std::size_t kMaxNumberWord = 16;

}  // namespace

std::string TextReader::ReadLine(std::size_t max) {
  std::string line;
  Report(file_.ReadLine(line, max));
  return line;
}

bool TextReader::ReadInteger(std::int32_t& value) {
  // Blanks, control characters and line ends separate; Ctrl-Z is the end.
  while (!Eof() && Peek() <= ' ') file_.SkipByte();
  if (Eof()) return false;
  std::string word;
  bool too_long = false;
  while (!Eof() && Peek() > ' ') {
    if (word.size() < kMaxNumberWord)
      word.push_back(static_cast<char>(Peek()));
    else
      too_long = true;
    file_.SkipByte();
  }
  if (too_long) return false;
  std::size_t i = 0;
  bool negative = false;
  if (word[i] == '+' || word[i] == '-') negative = word[i++] == '-';
  if (i == word.size()) return false;
  std::int64_t v = 0;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    v = v * 10 + (word[i] - '0');
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

std::optional<HelpTopic> FindHelpTopic(TextReader& in, std::string_view topic,
                                       const std::function<void(int)>& report_bad_window) {
  const std::string marker = "#" + std::string(topic.substr(0, kHelpLineLength));
  while (!in.Eof()) {
    if (in.ReadLine(kHelpLineLength) != marker) continue;

    std::int32_t corner[4];
    bool numbers_read = true;
    for (auto& c : corner)
      if (!in.ReadInteger(c)) {
        numbers_read = false;
        break;
      }
    if (!numbers_read) {
      report_bad_window(kHelpBadWindow);
      continue;
    }
    in.SkipLine();

    HelpTopic found;
    // Each corner is kept as a byte, as the window operations take it.
    found.x1 = static_cast<std::uint8_t>(corner[0]);
    found.y1 = static_cast<std::uint8_t>(corner[1]);
    found.x2 = static_cast<std::uint8_t>(corner[2]);
    found.y2 = static_cast<std::uint8_t>(corner[3]);
    found.title = in.ReadLine(kHelpLineLength);
    found.footer = in.ReadLine(kHelpLineLength);
    // Reading stops once the store is full, before the line after it: a
    // topic of 23 or more lines never completes.
    while (!in.Eof() && found.lines.size() < kHelpLineStore) {
      std::string line = in.ReadLine(kHelpLineLength);
      if (line == "#end") return found;
      found.lines.push_back(std::move(line));
    }
  }
  return std::nullopt;
}

}  // namespace kdv
