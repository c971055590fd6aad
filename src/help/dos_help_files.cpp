#include "help/dos_help_files.h"

namespace kdv {

std::string DosHelpFiles::FullPath(std::string_view name) { return pc_.dos.FullPath(name); }

bool DosHelpFiles::FileExists(std::string_view path) { return services_.FileExists(path); }

int DosHelpFiles::OpenForReading(std::string_view path, TextFile& file) { return file.Open(pc_.dos, path); }

}  // namespace kdv
