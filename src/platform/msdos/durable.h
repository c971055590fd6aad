#pragma once
// Making an installation survive a power cut: the files of a directory and
// the entries that name them on stable storage before success is reported.
#include <string_view>

namespace kdv {

class Dos;

// One syncfs of the directory's file system (the files a copy wrote there,
// by whichever process, with their directory entries), then the directory
// itself and its parent (the entry that names a new directory). 0; 3 when
// the directory is not there; 101 when the medium reports a write error.
[[nodiscard]] int SyncDirectory(Dos& dos, std::string_view dos_dir);

}  // namespace kdv
