#include "support/tree_snapshot.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kdv::test {

TreeSnapshot SnapshotTree(const std::string& root) {
  namespace fs = std::filesystem;
  TreeSnapshot out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::none, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::path& p = it->path();
    TreeEntry e;
    const fs::file_status st = it->symlink_status(ec);
    if (fs::is_symlink(st)) {
      e.kind = 'l';
      e.bytes = fs::read_symlink(p, ec).string();
    } else if (fs::is_directory(st)) {
      e.kind = 'd';
      // Unreadable directories are recorded, not entered.
      if (::access(p.c_str(), R_OK | X_OK) != 0) it.disable_recursion_pending();
    } else if (fs::is_regular_file(st)) {
      std::ifstream in(p, std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      e.bytes = std::move(bytes).str();
    } else {
      e.kind = 'o';
    }
    out[fs::relative(p, root, ec).generic_string()] = e;
  }
  return out;
}

TreeDiff DiffTrees(const TreeSnapshot& before, const TreeSnapshot& after) {
  TreeDiff d;
  for (const auto& [path, entry] : before) {
    auto it = after.find(path);
    if (it == after.end())
      d.removed.push_back(path);
    else if (!(it->second == entry))
      d.changed.push_back(path);
  }
  for (const auto& [path, entry] : after)
    if (!before.contains(path)) d.added.push_back(path);
  return d;
}

std::string TreeDiff::Describe() const {
  std::string s;
  for (const auto& p : added) s += "+ " + p + "\n";
  for (const auto& p : removed) s += "- " + p + "\n";
  for (const auto& p : changed) s += "~ " + p + "\n";
  return s;
}

}  // namespace kdv::test
