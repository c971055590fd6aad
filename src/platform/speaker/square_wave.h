#pragma once
// The PC speaker's sound as samples: a square wave at the tone's pitch,
// mono, 16-bit, at a fixed rate. The wave runs on without a break from one
// tone into the next at the same pitch and starts afresh after silence or at
// a new pitch, as the PC's timer does when it is reprogrammed.
#include <cstddef>
#include <cstdint>

namespace kdv {

class SquareWave {
 public:
  static constexpr unsigned kRate = 22050;
  // About a eighth of full scale: a square wave is loud for its amplitude.
  static constexpr std::int16_t kLevel = 4096;

  // Samples at a time in milliseconds from some origin.
  static std::uint64_t SampleAt(std::uint64_t ms) { return ms * kRate / 1000; }

  // Writes n samples of the tone at hz (0: silence) to out.
  void Render(unsigned hz, std::int16_t* out, std::size_t n);

 private:
  unsigned hz_ = 0;
  std::uint64_t pos_ = 0;  // samples since this tone began
};

}  // namespace kdv
