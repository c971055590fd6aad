#pragma once
// Tells whether anyone else changed the entries of one directory: the kernel
// reports every entry made, removed or renamed in it, and the directory's own
// move or removal, as it happens. Cheaper than a look at the directory before
// and after every file a copy makes, and exact about who made what.
#include <string>

namespace kdv {

class DirectoryWatch {
 public:
  // Watches the directory open as `dir_fd` (any descriptor of it). Not
  // watching where the host offers no such reports, or where the file system
  // can be changed by others the kernel does not hear of (network and
  // user-space file systems).
  explicit DirectoryWatch(int dir_fd);
  ~DirectoryWatch();
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  bool Watching() const { return fd_ >= 0; }
  // Reads what happened since the last call. True when the only change of a
  // visible entry was the making of `own_made` (the name the caller made since
  // then, "" for none) and that was seen. Hidden names, which no listing
  // shows, do not count. False once anything else happened, and from then on.
  bool OnlyOwn(const std::string& own_made);

 private:
  int fd_ = -1;
  bool changed_ = false;
};

}  // namespace kdv
