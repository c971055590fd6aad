/*
 * StripDelays removes each well-formed $<number> mark, including decimals and the suffixes * and
 * /, and leaves empty, unclosed or non-numeric ones as plain text.
 */
#include "platform/terminal/terminfo.h"

#include <gtest/gtest.h>

namespace kdv {
namespace {

TEST(Terminfo, DelayMarksAreTakenOut) {
  const struct {
    const char* cap;
    const char* want;
  } cases[] = {
      {"\x1b[H\x1b[J$<50>", "\x1b[H\x1b[J"},
      {"\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},
      {"$<2>\x1b[1m$<2.5*/>x", "\x1b[1mx"},
      {"$<>", "$<>"},
      {"$<5", "$<5"},
      {"a$<x>b", "a$<x>b"},
      {"$$<3>", "$"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(StripDelays(c.cap), c.want) << testing::PrintToString(std::string(c.cap));
}

}  // namespace
}  // namespace kdv
