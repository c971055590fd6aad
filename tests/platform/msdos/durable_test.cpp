#include "platform/msdos/durable.h"

#include <gtest/gtest.h>

#include "platform/msdos/dos.h"
#include "support/temp_dir.h"

namespace kdv {
namespace {

TEST(SyncDirectory, SyncsAnExistingDirectoryAndNamesAMissingOne) {
  test::TempDir a, c;
  c.Write("WQZ7/QZ7.COM", "program");
  Dos dos;
  ASSERT_EQ(dos.Start({{"KORMELDAVINTE_DRIVE_C", c.path()}}, a.path()), "");
  EXPECT_EQ(SyncDirectory(dos, "C:\\WQZ7"), kDosOk);
  EXPECT_EQ(SyncDirectory(dos, "C:\\"), kDosOk);  // a drive's root: no parent of its own
  EXPECT_EQ(SyncDirectory(dos, "C:\\FEHLT"), kDosPathNotFound);
  EXPECT_EQ(SyncDirectory(dos, "C:\\WQZ7\\QZ7.COM"), kDosPathNotFound);  // a file is no directory
}

}  // namespace
}  // namespace kdv
