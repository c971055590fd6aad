/*
 * Checks that a directory watch tells the changes its owner made from those of others. Each case
 * makes a fresh directory with a watch on it, changes something and asks OnlyOwn, which takes the
 * name the owner has just written or an empty string for none. Where the file system offers no
 * watch, the tests are skipped.
 */
#include "platform/msdos/directory_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

namespace kdv {
namespace {

using test::TempDir;

// The order of the members counts: the descriptor needs the directory's path, and the watch needs
// the descriptor.
struct WatchedDir {
  WatchedDir() : fd(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), watch(fd) {}
  ~WatchedDir() { ::close(fd); }
  TempDir dir;
  int fd;
  DirectoryWatch watch;
};

// Only the owner's own name, once seen, and hidden names leave the directory
// unchanged; anything else is a change, and stays one.
TEST(DirectoryWatch, TellsForeignChangesFromTheOwnersOwn) {
  struct Case {
    const char* what;
    void (*change)(TempDir&);
    const char* own;
    bool unchanged;
  };
  const Case cases[] = {
      {"nothing", [](TempDir&) {}, "", true},
      {"the own file", [](TempDir& d) { d.Write("A.TXT", "a"); }, "A.TXT", true},
      {"own file not seen", [](TempDir&) {}, "A.TXT", false},
      {"a hidden file", [](TempDir& d) { d.Write(".kdv-1-1.tmp", "t"); }, "", true},
      {"own file made under a hidden name first",
       [](TempDir& d) {
         d.Write(".kdv-1-2.tmp", "t");
         std::rename((d / ".kdv-1-2.tmp").c_str(), (d / "A.TXT").c_str());
       },
       "A.TXT", true},
      {"another file", [](TempDir& d) { d.Write("b.txt", "b"); }, "", false},
      {"another file beside the own",
       [](TempDir& d) {
         d.Write("A.TXT", "a");
         // Differs from the owner's name in case alone and must still count as foreign.
         d.Write("a.txt", "b");
       },
       "A.TXT", false},
      {"a directory", [](TempDir& d) { d.Mkdir("SUB"); }, "", false},
  };
  for (const Case& c : cases) {
    WatchedDir w;
    if (!w.watch.Watching()) GTEST_SKIP() << "no directory watch on this file system";
    c.change(w.dir);
    EXPECT_EQ(w.watch.OnlyOwn(c.own), c.unchanged) << c.what;
    // Asked without a name this time. A change once found must not be forgotten, and an own file
    // once accepted must not turn into a foreign one.
    EXPECT_EQ(w.watch.OnlyOwn(""), c.unchanged) << c.what << ", asked again";
  }
}

TEST(DirectoryWatch, RemovalsAndTheDirectoryItselfAreChanges) {
  for (const bool self : {false, true}) {
    WatchedDir w;
    if (!w.watch.Watching()) GTEST_SKIP() << "no directory watch on this file system";
    w.dir.Write("A.TXT", "a");
    // Accepts the file's creation first, so that the failure below can come only from the removal
    // or the move.
    ASSERT_TRUE(w.watch.OnlyOwn("A.TXT"));
    if (self) {
      TempDir elsewhere;
      // The descriptor follows the moved directory; the one created next at the old path is a
      // different directory.
      std::filesystem::rename(w.dir.path(), elsewhere / "moved");
      std::filesystem::create_directory(w.dir.path());  // for the fixture's clean-up
    } else {
      std::filesystem::remove(w.dir / "A.TXT");
    }
    EXPECT_FALSE(w.watch.OnlyOwn("")) << self;
  }
}

}  // namespace
}  // namespace kdv
