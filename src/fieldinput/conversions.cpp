#include "fieldinput/conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kdv {

namespace {

std::string_view Cut(std::string_view text) { return text.substr(0, std::min(text.size(), kMaxConversionText)); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whole-text decimal number: sign, digits with an optional point and
// fraction (a bare ".5" or "5." is taken), an optional exponent.
bool IsDecimalNumber(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  return i == s.size();
}

std::string TwoDigits(int v) {
  std::string s(2, '0');
  s[0] = static_cast<char>('0' + v / 10);
  s[1] = static_cast<char>('0' + v % 10);
  return s;
}

}  // namespace

std::string Conversions::RemoveBlanks(std::string_view text) {
  text = Cut(text);
  if (text.empty()) {
    last_error_.Set(10);
    return {};
  }
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  last_error_.Set(0);
  return out;
}

std::string Conversions::TrimRight(std::string_view text) {
  text = Cut(text);
  if (text.empty()) {
    last_error_.Set(10);
    return {};
  }
  const auto last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  return std::string(text.substr(0, last + 1));
}

std::string Conversions::NumberText(double value, std::uint8_t width, std::uint8_t decimals) {
  if (!std::isfinite(value)) value = 0.0;
  // Halves round away from zero (2.5 gives 3), not to the even neighbour as
  // the C library would. Beyond 15 decimals or 2^53 the digits are noise.
  if (decimals <= 15) {
    // Plain arithmetic instead of the maths library: loading it would cost
    // the program a shared library at start-up for one rounding.
    double scale = 1.0;
    for (int i = 0; i < decimals; ++i) scale *= 10.0;
    const double scaled = value * scale;
    if (std::fabs(scaled) < 9007199254740992.0) {
      double rounded = static_cast<double>(static_cast<std::int64_t>(scaled));
      if (std::fabs(scaled - rounded) >= 0.5) rounded += scaled > 0 ? 1.0 : -1.0;
      value = rounded / scale;
    }
  }
  // A real number has about 15 significant digits; more decimals add nothing
  // but keep the requested form.
  char buf[512];
  std::snprintf(buf, sizeof buf, "%*.*f", static_cast<int>(width), static_cast<int>(decimals), value);
  std::string out(buf);
  if (out.size() > kMaxConversionText) out.resize(kMaxConversionText);
  return out;
}

double Conversions::TextToReal(std::string_view text) {
  std::string s = RemoveBlanks(text);
  if (s.empty()) {
    last_error_.Set(21);
    return 0.0;
  }
  for (char& c : s)
    if (c == ',') c = '.';
  if (!IsDecimalNumber(s)) {
    last_error_.Set(21);
    return 0.0;
  }
  const double value = std::strtod(s.c_str(), nullptr);
  if (!std::isfinite(value)) {
    last_error_.Set(21);
    return 0.0;
  }
  last_error_.Set(0);
  return value;
}

std::int16_t Conversions::TextToInteger(std::string_view text) {
  const std::string s = RemoveBlanks(text);
  bool ok = s.find_first_of(".,") == std::string::npos;
  double value = 0.0;
  if (ok) {
    value = TextToReal(s);
    ok = TakeLastError() == 0 && value >= -32768.0 && value <= 32767.0;
  }
  if (!ok) {
    last_error_.Set(20);
    return 0;
  }
  last_error_.Set(0);
  return static_cast<std::int16_t>(value);  // truncates towards zero
}

std::string Conversions::DateText(std::int16_t day, std::int16_t month, std::int16_t year) {
  if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1900 || year > 2099) return "00.00.0000";
  return TwoDigits(day) + "." + TwoDigits(month) + "." + std::to_string(year);
}

std::string Conversions::TimeText(std::int16_t hours, std::int16_t minutes, std::int16_t seconds,
                                  std::int16_t hundredths, bool with_seconds, bool with_hundredths) {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 || hundredths < 0 ||
      hundredths > 99)
    hours = minutes = seconds = hundredths = 0;
  // Each part as NumberText gives it, without blanks, padded to two digits.
  auto part = [this](std::int16_t v) {
    std::string s = RemoveBlanks(NumberText(v, 2, 0));
    if (s.size() == 1) s.insert(s.begin(), '0');
    return s;
  };
  std::string out = part(hours) + ":" + part(minutes);
  if (with_seconds) {
    out += ":" + part(seconds);
    if (with_hundredths) out += ":" + part(hundredths);
  }
  return out;
}

}  // namespace kdv
