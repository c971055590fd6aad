#pragma once
// Reading help topics from the help file, a DOS text file read with the
// platform's text-file rules; the window numbers may run across line ends.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msdos/dos_files.h"

namespace kdv {

// The help file's lines and whole numbers.
class TextReader {
 public:
  // `io_result` receives every failed read's DOS error (the help system
  // hands it to the automatic I/O check).
  explicit TextReader(TextFile& file, std::function<void(int)> io_result = {})
      : file_(file), io_result_(std::move(io_result)) {}

  // True at the physical end and before a Ctrl-Z.
  bool Eof() { return Peek() < 0; }
  // Reads at most `max` characters of the current line, skips the rest of
  // it and moves past its line end.
  std::string ReadLine(std::size_t max);
  // Skips blanks, control characters and line ends, then reads one whole
  // number up to the next separator. False when there is no number there
  // (end of file, or a word that is not a whole number); the word is
  // consumed all the same.
  bool ReadInteger(std::int32_t& value);
  // Moves past the end of the current line.
  void SkipLine() { Report(file_.SkipLine()); }

 private:
  int Peek() {
    const int ch = file_.PeekByte();
    Report(file_.TakeError());
    return ch;
  }
  void Report(int error) {
    if (error != 0 && io_result_) io_result_(error);
  }

  TextFile& file_;
  std::function<void(int)> io_result_;
};

// Help text lines shown at most; the store holds one more.
inline constexpr std::size_t kHelpLineStore = 23;
inline constexpr std::size_t kHelpLineLength = 79;

struct HelpTopic {
  std::uint8_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // frame corners, absolute
  std::string title;
  std::string footer;
  std::vector<std::string> lines;
};

// Codes of the help failures.
inline constexpr int kHelpNotInitialised = 1;
inline constexpr int kHelpBadWindow = 2;
inline constexpr int kHelpTopicNotFound = 3;

// Searches the rest of the file for the topic. A marker whose window line
// does not hold four numbers is reported through `report_bad_window` (code
// 2) and forgotten, and the search goes on from there. Returns the topic when
// a marker for it is followed by its window line, title, footer and at most
// 22 text lines closed by "#end"; nothing when the end of the file comes
// first (the caller reports code 3).
std::optional<HelpTopic> FindHelpTopic(TextReader& in, std::string_view topic,
                                       const std::function<void(int)>& report_bad_window);

}  // namespace kdv
