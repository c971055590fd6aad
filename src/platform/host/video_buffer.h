#pragma once
// Display page 0 of the PC text video buffer: 2,000 character/attribute
// pairs, row by row from the top-left cell. Colour and monochrome adapters
// share this one buffer; only the segment name differs.
#include <algorithm>
#include <array>
#include <cstdint>

namespace kdv {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kVideoBufferBytes = kScreenColumns * kScreenRows * 2;

class VideoBuffer {
 public:
  using Image = std::array<std::uint8_t, kVideoBufferBytes>;

  VideoBuffer() = default;
  VideoBuffer(const VideoBuffer&) = default;
  // Taking other contents is a write too: the count moves past both.
  VideoBuffer& operator=(const VideoBuffer& other) {
    bytes_ = other.bytes_;
    writes_ = std::max(writes_, other.writes_) + 1;
    return *this;
  }

  // col and row are 1-based absolute positions. A reference to write
  // through counts as a write.
  std::uint8_t& Char(int col, int row) { return Written()[Offset(col, row)]; }
  std::uint8_t& Attr(int col, int row) { return Written()[Offset(col, row) + 1]; }
  std::uint8_t Char(int col, int row) const { return bytes_[Offset(col, row)]; }
  std::uint8_t Attr(int col, int row) const { return bytes_[Offset(col, row) + 1]; }
  const Image& Bytes() const { return bytes_; }
  // All bytes, to write (rows moved, a saved screen put back).
  Image& Written() {
    ++writes_;
    return bytes_;
  }
  // How often the buffer was handed out to write: while it stays the same,
  // so do the contents.
  std::uint64_t Writes() const { return writes_; }

  static constexpr int Offset(int col, int row) { return ((row - 1) * kScreenColumns + (col - 1)) * 2; }

 private:
  Image bytes_{};
  std::uint64_t writes_ = 0;
};

}  // namespace kdv
