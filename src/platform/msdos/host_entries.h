#pragma once
// Small host-side steps shared by the DOS's file services: joining host
// paths, mapping errno to DOS errors, removing and creating entries without
// following links.
#include <string>

namespace kdv {

std::string Join(const std::string& dir, const std::string& name);

// The DOS error for a failed open: file not found or access denied.
int OpenErrno(int err);

class ListingNotes;

// Removes, creates and renames entries relative to their directory, opened
// without following links, so that a link swapped in on the way leads
// nowhere. Each tells `notes` what it did to which directory.
int RemoveEntry(const std::string& path, int flags, ListingNotes& notes);
int MakeEntryDirectory(const std::string& dir, const std::string& dos_name, const std::string& host_name,
                       ListingNotes& notes);
// A new file `host_name` (the name must be free), open for reading and
// writing: its descriptor, or -1.
int CreateEntryFile(const std::string& dir, const std::string& dos_name, const std::string& host_name,
                    ListingNotes& notes);
// Renames the entry `from` (itself, a link stays a link) to `to_host_name`
// in the directory `to_dir`, onto a free name only: 0, or -1 with errno.
int RenameEntry(const std::string& from, const std::string& to_dir, const std::string& to_host_name,
                ListingNotes& notes);
// Renames an entry (a file or a link, itself) onto a name that must be free:
// -1 with errno EEXIST when it is taken, even by an entry made meanwhile.
int RenameEntryNoReplace(int from_dir_fd, const std::string& from, int to_dir_fd, const std::string& to);

}  // namespace kdv
