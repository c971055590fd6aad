#pragma once
// The maker's credit lines of the title screen, in code page 437. The title
// screen writes them at (23, 10), (23, 11), (23, 12), (28, 13), (29, 14) and
// (29, 15); the second line is a blank spacer of 35 characters.
#include <string_view>

#include "platform/base/cp437.h"

namespace kdv {

namespace credits_text {
inline constexpr auto kLine1 = "(c) 1991 by Bitkontor Quarzhausen"_cp;
inline constexpr auto kLine2 = "                                   "_cp;
inline constexpr auto kLine3 = "Programm/Handbuch: Quarzhausener Team"_cp;
inline constexpr auto kLine4 = "Version 1.0  -  März 1991"_cp;
inline constexpr auto kLine5 = "Am Erfindergarten 7"_cp;
inline constexpr auto kLine6 = "9999 Quarzhausen"_cp;
}  // namespace credits_text

inline constexpr std::string_view kCreditLines[6] = {
    credits_text::kLine1.view(), credits_text::kLine2.view(), credits_text::kLine3.view(),
    credits_text::kLine4.view(), credits_text::kLine5.view(), credits_text::kLine6.view(),
};

// Every line ends by column 60: the boxes drawn over the title screen (the
// printing question) clear columns 20 to 60 only, and a longer line would
// stay visible inside them.
consteval bool CreditsFitWorkArea() {
  constexpr int columns[6] = {23, 23, 23, 28, 29, 29};
  for (int i = 0; i < 6; ++i)
    if (kCreditLines[i].empty() || columns[i] + static_cast<int>(kCreditLines[i].size()) - 1 > 60) return false;
  return kCreditLines[1] == std::string_view("                                   ");
}
static_assert(CreditsFitWorkArea());

}  // namespace kdv
