#pragma once
// SHA-256 (FIPS 180-4), fed piece by piece as a file's bytes pass through a
// copy, so that the hash costs no second read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kdv {

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, std::size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // The digest of everything fed so far; the hash cannot be fed after it.
  std::array<std::uint8_t, 32> Finish();
  // The digest as 64 lower-case hex digits.
  std::string FinishHex();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;  // bytes fed
};

}  // namespace kdv
