#pragma once
// Placeholder credits until the distribution's own lines land.
#include <string_view>

#include "platform/cp437.h"

namespace kdv {

inline constexpr std::string_view kCreditLines[6] = {"", "                                   ", "", "", "", ""};

}  // namespace kdv
