#pragma once
// Whole-screen checks: the screen against a picture of it written in the
// test, row under row, so the expected layout can be read in the source.
//
//   EXPECT_TRUE(ScreenIs(rig.h.display.cells(), R"(
//   ╔════ ... ╗
//   ║   Programm ...
//   ...)"));
//
// On a difference the message shows all 25 rows of both screens, framed by
// '|' so that blanks can be seen, with the rows that differ marked.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/video_buffer.h"

namespace kdv {

// `expected` holds up to 25 rows in UTF-8, one per line (a first empty line,
// as a raw literal starts, is skipped). A row shorter than 80 columns stands
// for itself followed by blanks; rows left out are blank.
::testing::AssertionResult ScreenIs(const VideoBuffer& cells, std::string_view expected);
// The same with the rows given one by one (UTF-8).
::testing::AssertionResult ScreenIs(const VideoBuffer& cells, const std::vector<std::string>& expected_rows);

// The 25 rows, numbered and framed by '|', one per line: for failure messages.
std::string FramedScreen(const VideoBuffer& cells);

}  // namespace kdv
