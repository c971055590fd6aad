#pragma once
// Where the file services report how a line count went: the program's one
// shared status byte, handed in by the owner (the conversions report through
// the same byte).
#include <cstdint>

namespace kdv {

class StatusByte {
 public:
  virtual ~StatusByte() = default;
  virtual void Set(std::uint8_t code) = 0;
};

}  // namespace kdv
