#pragma once
// Display page 0 of the PC text video buffer: 2,000 character/attribute
// pairs, row by row from the top-left cell. Colour and monochrome adapters
// share this one buffer; only the segment name differs.
#include <array>
#include <cstdint>

namespace kdv {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kVideoBufferBytes = kScreenColumns * kScreenRows * 2;

struct VideoBuffer {
  std::array<std::uint8_t, kVideoBufferBytes> bytes{};

  // col and row are 1-based absolute positions.
  std::uint8_t& Char(int col, int row) { return bytes[Offset(col, row)]; }
  std::uint8_t& Attr(int col, int row) { return bytes[Offset(col, row) + 1]; }
  std::uint8_t Char(int col, int row) const { return bytes[Offset(col, row)]; }
  std::uint8_t Attr(int col, int row) const { return bytes[Offset(col, row) + 1]; }

  static constexpr int Offset(int col, int row) { return ((row - 1) * kScreenColumns + (col - 1)) * 2; }
};

}  // namespace kdv
