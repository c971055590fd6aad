#pragma once
// The shared status byte of the last conversion or line count.
#include <cstdint>

#include "dos/status_byte.h"

namespace kdv {

class LastError final : public StatusByte {
 public:
  void Set(std::uint8_t code) override { code_ = code; }
  std::uint8_t Peek() const { return code_; }
  // Returns the code and resets it to 0.
  std::uint8_t Take() {
    const std::uint8_t c = code_;
    code_ = 0;
    return c;
  }

 private:
  std::uint8_t code_ = 0;
};

}  // namespace kdv
