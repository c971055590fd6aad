#include "platform/base/codeset.h"

#include <gtest/gtest.h>

namespace kdv {
namespace {

// Code page 437 in other character sets: what the set has comes as its
// bytes, what it lacks (lines, Greek, the control pictures) stays empty.
TEST(Codeset, Cp437InOtherSets) {
  struct Case {
    const char* codeset;
    int cp437;
    const char* want;
  };
  const Case cases[] = {
      {"ISO-8859-1", 'A', "A"},     {"ISO-8859-1", 132, "\xe4"},  {"ISO-8859-1", 225, "\xdf"},
      {"ISO-8859-1", 154, "\xdc"},  {"ISO-8859-1", 248, "\xb0"},  {"ISO-8859-1", 196, ""},
      {"ISO-8859-1", 224, ""},      {"ISO-8859-1", 1, ""},        {"ISO-8859-15", 132, "\xe4"},
      {"ISO-8859-15", 155, "\xa2"}, {"ANSI_X3.4-1968", 'z', "z"}, {"ANSI_X3.4-1968", 132, ""},
      {"UTF-8", 132, "\xc3\xa4"},   {"no-such-set", 'A', ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437InCodeset(c.codeset)[static_cast<std::size_t>(c.cp437)], c.want) << c.codeset << " " << c.cp437;
  }
}

}  // namespace
}  // namespace kdv
