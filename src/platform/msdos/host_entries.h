#pragma once
// Small host-side steps shared by the DOS's file services: joining host
// paths, mapping errno to DOS errors, removing and creating entries without
// following links.
#include <string>

namespace kdv {

std::string Join(const std::string& dir, const std::string& name);

// The DOS error for a failed open: file not found or access denied.
int OpenErrno(int err);

// Removes and creates entries relative to their directory, opened without
// following links, so that a link swapped in on the way leads nowhere.
int RemoveEntry(const std::string& path, int flags);
int MakeEntryDirectory(const std::string& dir, const std::string& name);
// Renames an entry (a file or a link, itself) onto a name that must be free:
// -1 with errno EEXIST when it is taken, even by an entry made meanwhile.
int RenameEntryNoReplace(int from_dir_fd, const std::string& from, int to_dir_fd, const std::string& to);

}  // namespace kdv
