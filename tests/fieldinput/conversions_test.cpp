/*
 * Tests the conversions between text and integers, reals, dates and times, together with the
 * status code they leave. Most tests walk a table of inputs; the text-to-number ones first plant
 * an unrelated code in the shared status, convert, then compare the value and the code taken back.
 * Taking the code clears it, so it has to be read right after the call it belongs to.
 */
#include "fieldinput/conversions.h"

#include <gtest/gtest.h>

#include <string>

namespace kdv {
namespace {

// status stands before conv because members are built in declaration order and conv's constructor
// takes it. GoogleTest builds a new fixture for each test, so no code carries over.
struct ConversionsTest : ::testing::Test {
  LastError status;
  Conversions conv{status};
};

struct IntegerCase {
  std::string text;
  int value;
  int error;
};

TEST_F(ConversionsTest, TextToIntegerCases) {
  const IntegerCase cases[] = {
      {"1 2", 12, 0},  {"-32768", -32768, 0}, {"32767", 32767, 0}, {"32768", 0, 20}, {"-32769", 0, 20},
      {"1,0", 0, 20},  {"1.0", 0, 20},        {"", 0, 20},         {"   ", 0, 20},   {"1E3", 1000, 0},
      {"15E-1", 1, 0}, {"-15E-1", -1, 0},     {"+7", 7, 0},        {"12a", 0, 20},   {"E3", 0, 20},
      {"1E", 0, 20},   {"- 4 2", -42, 0},     {"4E4", 0, 20},      {"--1", 0, 20},
  };
  for (const auto& c : cases) {
    // The planted 99 shows that a success writes 0 itself: "15E-1" is 1.5, cut toward zero to 1,
    // with code 0.
    status.Set(99);
    EXPECT_EQ(conv.TextToInteger(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(conv.TakeLastError(), c.error) << '"' << c.text << '"';
  }
}

struct RealCase {
  std::string text;
  double value;
  int error;
};

TEST_F(ConversionsTest, TextToRealCases) {
  const RealCase cases[] = {
      {"3,5", 3.5, 0},      {"10 5,5", 105.5, 0}, {"", 0.0, 21},      {"3,5,1", 0.0, 21},
      {"-2.25E2", -225, 0}, {"1e-2", 0.01, 0},    {"x", 0.0, 21},     {".5", 0.5, 0},
      {"5.", 5.0, 0},       {".", 0.0, 21},       {"1E999", 0.0, 21}, {"12345678901", 12345678901.0, 0},
      {"1.5 ", 1.5, 0},     {"inf", 0.0, 21},     {"0x10", 0.0, 21},
  };
  for (const auto& c : cases) {
    status.Set(99);
    EXPECT_DOUBLE_EQ(conv.TextToReal(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(conv.TakeLastError(), c.error) << '"' << c.text << '"';
  }
}

TEST_F(ConversionsTest, InputIsCutTo79Characters) {
  // 79 digits and then a letter: the letter is beyond the cut, so the number is read.
  std::string text(79, '0');
  // 78 zeros and this 7 make 79 characters, so the x added below is the 80th.
  text.back() = '7';
  EXPECT_DOUBLE_EQ(conv.TextToReal(text + "x"), 7.0);
  EXPECT_EQ(conv.TakeLastError(), 0);
  EXPECT_EQ(conv.RemoveBlanks(std::string(100, 'a')).size(), 79u);
}

// Each part is held against a fixed range only, so 31.02.1900 passes; one bad part turns the whole
// text into 00.00.0000.
TEST_F(ConversionsTest, DateTextCases) {
  struct Case {
    int d, m, y;
    std::string text;
  } cases[] = {
      {5, 3, 2099, "05.03.2099"},   {31, 2, 1900, "31.02.1900"}, {1, 1, 1899, "00.00.0000"},
      {0, 5, 2000, "00.00.0000"},   {32, 1, 2000, "00.00.0000"}, {1, 13, 2000, "00.00.0000"},
      {12, 10, 1999, "12.10.1999"}, {1, 1, 2100, "00.00.0000"},  {-1, 1, 2000, "00.00.0000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        conv.DateText(static_cast<std::int16_t>(c.d), static_cast<std::int16_t>(c.m), static_cast<std::int16_t>(c.y)),
        c.text);
}

// Hundredths are printed only along with seconds, yet 150 of them spoil the time even when not
// printed. An invalid time becomes zeros in the requested shape.
TEST_F(ConversionsTest, TimeTextCases) {
  struct Case {
    int h, m, s, hs;
    bool with_s, with_hs;
    std::string text;
  } cases[] = {
      {7, 5, 3, 0, true, false, "07:05:03"},     {7, 5, 3, 9, true, true, "07:05:03:09"},
      {7, 5, 3, 9, false, true, "07:05"},        {24, 0, 0, 0, true, false, "00:00:00"},
      {12, 30, 0, 150, true, false, "00:00:00"}, {23, 59, 59, 99, true, true, "23:59:59:99"},
      {0, 60, 0, 0, false, false, "00:00"},      {-1, 0, 0, 0, false, false, "00:00"},
      {10, 0, 0, 0, false, false, "10:00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(conv.TimeText(static_cast<std::int16_t>(c.h), static_cast<std::int16_t>(c.m),
                            static_cast<std::int16_t>(c.s), static_cast<std::int16_t>(c.hs), c.with_s, c.with_hs),
              c.text);
}

TEST_F(ConversionsTest, TrimRightAndItsStatus) {
  status.Set(5);
  EXPECT_EQ(conv.TrimRight("ab  "), "ab");
  EXPECT_EQ(conv.TrimRight(" ab"), " ab");
  // The result is empty but the input is not, so the planted 5 survives; an empty input sets 10.
  EXPECT_EQ(conv.TrimRight("   "), "");
  EXPECT_EQ(conv.TakeLastError(), 5);  // not touched by either
  EXPECT_EQ(conv.TrimRight(""), "");
  EXPECT_EQ(conv.TakeLastError(), 10);
}

TEST_F(ConversionsTest, RemoveBlanksAndTakeLastError) {
  EXPECT_EQ(conv.RemoveBlanks(""), "");
  EXPECT_EQ(conv.TakeLastError(), 10);
  EXPECT_EQ(conv.TakeLastError(), 0);
  status.Set(7);
  // Unlike TrimRight, a non-empty input resets the code, here from 7 to 0.
  EXPECT_EQ(conv.RemoveBlanks(" a b  c "), "abc");
  EXPECT_EQ(conv.TakeLastError(), 0);
  // Only code 32 is a blank.
  EXPECT_EQ(conv.RemoveBlanks("a\tb"), "a\tb");
  EXPECT_EQ(conv.RemoveBlanks("   "), "");
  EXPECT_EQ(conv.TakeLastError(), 0);
}

// w is a minimum: 25 in width 1 stays "25". A width of 200 is limited to 79 characters.
TEST_F(ConversionsTest, NumberTextCases) {
  struct Case {
    double v;
    int w, d;
    std::string text;
  } cases[] = {
      {25, 3, 0, " 25"},
      {25, 1, 0, "25"},
      {3.14159, 8, 2, "    3.14"},
      {-1.5, 0, 1, "-1.5"},
      {2.675, 0, 1, "2.7"},
      {1234.5, 2, 0, "1235"},
      {0.0, 4, 3, "0.000"},
      {7, 0, 0, "7"},
      // Halves round away from zero.
      {0.5, 0, 0, "1"},
      {2.5, 0, 0, "3"},
      {-2.5, 0, 0, "-3"},
      {0.125, 0, 2, "0.13"},
      {-0.125, 6, 2, " -0.13"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(conv.NumberText(c.v, static_cast<std::uint8_t>(c.w), static_cast<std::uint8_t>(c.d)), c.text) << c.v;
  EXPECT_EQ(conv.NumberText(1, 200, 0).size(), 79u);
}

}  // namespace
}  // namespace kdv
