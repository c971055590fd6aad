#pragma once
// Reading help topics from the help file. The file is a DOS text file: a
// line ends at a carriage return (a line feed right after it belongs to the
// line end), and the file ends at its physical end or at a Ctrl-Z.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kdv {

// The bytes of an opened file, one at a time.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next byte, or -1 at the physical end of the file.
  virtual int Get() = 0;
};

// A byte source over a text held in memory (tests, and any caller that has
// the whole file already).
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string bytes) : bytes_(std::move(bytes)) {}
  int Get() override {
    if (pos_ >= bytes_.size()) return -1;
    return static_cast<unsigned char>(bytes_[pos_++]);
  }

 private:
  std::string bytes_;
  std::size_t pos_ = 0;
};

// Line and number reading with the rules of the platform's text files.
class TextReader {
 public:
  explicit TextReader(ByteSource& source) : source_(source) {}

  // True at the physical end and before a Ctrl-Z.
  bool Eof();
  // Reads at most `max` characters of the current line, skips the rest of
  // it and moves past its line end.
  std::string ReadLine(std::size_t max);
  // Skips blanks, control characters and line ends, then reads one whole
  // number up to the next separator. False when there is no number there
  // (end of file, or a word that is not a whole number); the word is
  // consumed all the same.
  bool ReadInteger(std::int32_t& value);
  // Moves past the end of the current line.
  void SkipLine();

 private:
  int Peek();
  void Advance() { has_peek_ = false; }

  ByteSource& source_;
  int peek_ = -1;
  bool has_peek_ = false;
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
