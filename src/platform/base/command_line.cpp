#include "platform/base/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/codeset.h"
#include "platform/base/message_lines.h"

namespace kdv {

int WriteStandardOutput(std::string_view program, std::string_view text) {
  const std::string local = InLocaleCodeset(text);
  errno = 0;
  const bool written = std::fwrite(local.data(), 1, local.size(), stdout) == local.size();
  // The data reaches the file only here; a full disk shows up at the flush.
  const bool flushed = std::fflush(stdout) == 0;
  if (written && flushed && std::ferror(stdout) == 0) return 0;
  const int error = errno != 0 ? errno : EIO;
  WriteMessage(std::string(program) + ": Schreibfehler (Standardausgabe): " + std::strerror(error));
  return 1;
}

int RefuseArgument(std::string_view program, std::string_view argument) {
  return RefuseArgument(program, argument, !argument.empty() && argument[0] == '-');
}

int RefuseArgument(std::string_view program, std::string_view argument, bool is_option) {
  const char* kind = is_option ? "unbekannte Option" : "unerwartetes Argument";
  WriteMessage(std::string(program) + ": " + kind + " \"" + std::string(argument) + "\"; Aufruf siehe --help.");
  return 2;
}

std::string VersionText(std::string_view program) {
  return std::string(program) + " " KDV_VERSION
                                "\n"
                                "Copyright (C) 2026 kormeldavinte-install developers\n"
                                "Lizenz: Expat (MIT) <https://spdx.org/licenses/MIT.html>\n"
                                "Freie Software: Ändern und Weitergeben sind erlaubt.\n"
                                "Ohne jede Gewährleistung, soweit das Gesetz es zulässt.\n";
}

}  // namespace kdv
