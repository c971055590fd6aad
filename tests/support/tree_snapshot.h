#pragma once
// A host directory tree as path -> kind and bytes, for tests that must show
// that nothing was created, changed or removed where it must not be.
#include <map>
#include <string>
#include <vector>

namespace kdv::test {

struct TreeEntry {
  char kind = 'f';  // 'f' file, 'd' directory, 'l' symbolic link (target in bytes), 'o' other
  std::string bytes;
  bool operator==(const TreeEntry&) const = default;
};

// Paths relative to the root, '/'-separated; symbolic links are not followed.
using TreeSnapshot = std::map<std::string, TreeEntry>;
TreeSnapshot SnapshotTree(const std::string& root);

// What differs between two snapshots, one line per path ("+ new", "- gone",
// "~ changed"), for failure messages and checks.
struct TreeDiff {
  std::vector<std::string> added, removed, changed;
  bool empty() const { return added.empty() && removed.empty() && changed.empty(); }
  std::string Describe() const;
};
TreeDiff DiffTrees(const TreeSnapshot& before, const TreeSnapshot& after);

}  // namespace kdv::test
