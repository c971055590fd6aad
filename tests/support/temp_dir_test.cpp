#include "support/temp_dir.h"

#include <string>

#include <gtest/gtest.h>

namespace kdv::test {
namespace {

TEST(TestFiles, ReadFileGivesEveryByteAndStopsAtAFailedRead) {
  TempDir dir;
  // More than one read's worth, with every byte value in it.
  std::string bytes;
  for (int i = 0; i < 200000; ++i) bytes.push_back(static_cast<char>(i * 7));
  EXPECT_EQ(ReadFile(dir.Write("big", bytes)), bytes);
  EXPECT_EQ(ReadFile(dir / "fehlt"), "");
  // A file that opens and then fails to read (a directory here; below /proc,
  // the file of a process that ends meanwhile) ends the bytes, no exception.
  std::string got = "x";
  EXPECT_NO_THROW(got = ReadFile(dir.path()));
  EXPECT_EQ(got, "");
}

}  // namespace
}  // namespace kdv::test
