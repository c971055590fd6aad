#include "platform/speaker/square_wave.h"

namespace kdv {

namespace {
constexpr std::int16_t kLow = -SquareWave::kLevel;
}  // namespace

void SquareWave::Render(unsigned hz, std::int16_t* out, std::size_t n) {
  if (n == 0) return;
  if (hz != hz_) {
    hz_ = hz;
    pos_ = 0;
  }
  for (std::size_t i = 0; i < n; ++i, ++pos_) {
    // Half periods counted exactly in whole samples: the pitch is right on
    // average however the period falls on the sample grid.
    const bool high = ((pos_ * 2 * hz / kRate) & 1) == 0;
    out[i] = hz == 0 ? std::int16_t{0} : high ? kLevel : kLow;
  }
}

}  // namespace kdv
