#pragma once
// The maker's credit lines of the title screen, in code page 437, each with
// its absolute screen position (column, row).
#include <array>
#include <string_view>

#include "platform/cp437.h"

namespace kdv {

struct CreditLine {
  unsigned char column;
  unsigned char row;
  std::string_view text;
};

namespace credits_text {
inline constexpr auto kLine1 = "(c) 1991 by Bitkontor Quarzhausen"_cp;
inline constexpr auto kLine2 = "                                   "_cp;  // 35 blanks
inline constexpr auto kLine3 = "Programm und Handbuch: Quarzhausener Team"_cp;
inline constexpr auto kLine4 = "Version 1.0  -  März 1991"_cp;
inline constexpr auto kLine5 = "Am Erfindergarten 7"_cp;
inline constexpr auto kLine6 = "9999 Quarzhausen"_cp;
}  // namespace credits_text

inline constexpr std::array<CreditLine, 6> kCreditLines = {{
    {23, 10, credits_text::kLine1.view()},
    {23, 11, credits_text::kLine2.view()},
    {23, 12, credits_text::kLine3.view()},
    {28, 13, credits_text::kLine4.view()},
    {29, 14, credits_text::kLine5.view()},
    {29, 15, credits_text::kLine6.view()},
}};

// Every line stays inside the work area, whose last column is 78.
consteval bool CreditsFitWorkArea() {
  for (const auto& line : kCreditLines)
    if (line.text.empty() || line.column + line.text.size() - 1 > 78) return false;
  return true;
}
static_assert(CreditsFitWorkArea());
static_assert(kCreditLines[1].text == std::string_view("                                   ") &&
              kCreditLines[1].text.size() == 35);

}  // namespace kdv
