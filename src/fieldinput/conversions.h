#pragma once
// Number, date and time texts: the checks and normal forms the field editor
// applies when a field is left. Failures are reported through the shared
// status byte, never shown.
#include <cstdint>
#include <string>
#include <string_view>

#include "fieldinput/last_error.h"

namespace kdv {

// Texts handled here are at most this long; longer input is cut first.
inline constexpr std::size_t kMaxConversionText = 79;

class Conversions {
 public:
  explicit Conversions(LastError& last_error) : last_error_(last_error) {}

  // Returns the status byte and resets it to 0.
  std::uint8_t TakeLastError() { return last_error_.Take(); }

  // The text without any blank (code 32). Empty input: status 10, else 0.
  std::string RemoveBlanks(std::string_view text);
  // The text up to its last non-blank. Empty input: status 10; otherwise
  // the status is left alone.
  std::string TrimRight(std::string_view text);
  // Fixed-point text, rounded to `decimals` places, right-aligned to at
  // least `width` (never cut to the width).
  std::string NumberText(double value, std::uint8_t width, std::uint8_t decimals);
  // 0.0 and status 21 on failure, status 0 on success.
  double TextToReal(std::string_view text);
  // 0 and status 20 on failure, status 0 on success.
  std::int16_t TextToInteger(std::string_view text);
  // "DD.MM.YYYY", or "00.00.0000" for a day, month or year out of range.
  std::string DateText(std::int16_t day, std::int16_t month, std::int16_t year);
  // "HH:MM[:SS[:hh]]"; all parts zero when any part is out of range.
  std::string TimeText(std::int16_t hours, std::int16_t minutes, std::int16_t seconds, std::int16_t hundredths,
                       bool with_seconds, bool with_hundredths);

 private:
  LastError& last_error_;
};

}  // namespace kdv
