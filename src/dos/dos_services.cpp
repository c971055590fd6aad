#include "dos/dos_services.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/base/cp437.h"
#include "platform/msdos/checked_text_file.h"
#include "platform/msdos/dos_path.h"
#include "platform/msdos/durable.h"

namespace kdv {

std::int32_t DosServices::FreeKilobytes(char drive) {
  drive = DosUpper(drive);
  int number = 0;
  if (drive >= 'A' && drive <= 'Z')
    number = drive - 'A' + 1;
  else if (drive != '0')
    return 0;
  const std::int64_t bytes = pc_.dos.DiskFree(number);
  if (bytes < 0) return 0;  // the service answered "invalid drive"
  return static_cast<std::int32_t>(bytes / 1024);
}

bool DosServices::HasFreeSpace(char drive, std::int32_t needed_kilobytes) {
  return FreeKilobytes(drive) >= needed_kilobytes;
}

bool DosServices::FileExists(std::string_view name) {
  // An empty name becomes a blank, which names no file.
  const std::string file = name.empty() ? std::string(1, ' ') : std::string(name.substr(0, kMaxFileName));
  Runtime& rt = pc_.runtime;
  const bool checking = rt.IoCheck();
  rt.SuspendIoCheck();
  DosFile handle;
  rt.SetIoResult(pc_.dos.Open(file, kAccessRead, handle), "FileExists");
  if (checking) rt.ResumeIoCheck();
  if (rt.TakeIoResult() != 0) return false;
  rt.SetIoResult(handle.Close(), "FileExists");
  return true;
}

std::int16_t DosServices::CountLines(std::string_view name) {
  const std::string file(name.substr(0, kMaxFileName));
  if (!FileExists(file)) {
    status_.Set(1);
    return 0;
  }
  CheckedTextFile text(pc_.runtime, "CountLines");
  text.Open(pc_.dos, file);
  const int count = text.ForEachLine(std::numeric_limits<int>::max(), [&](int) { text.SkipLine(); });
  text.Close();
  status_.Set(0);
  // A count beyond the 16-bit range stays at its top instead of wrapping
  // to a negative number of lines.
  return static_cast<std::int16_t>(std::min(count, 32767));
}

int DosServices::RunCommand(std::string_view command) {
  const std::string line(command.substr(0, kMaxCommandLine));
  Console& con = pc_.console;
  con.GotoXY(20, 10);
  con.Present();
  const std::string comspec = pc_.dos.GetEnv("COMSPEC");
  // The child's bytes go through the console's write rules as they arrive.
  std::string tail;
  tail.reserve(3 + line.size());
  tail.append("/C ").append(line);
  int exit_code = -1;
  if (pc_.log != nullptr) pc_.log->Write({"command", Cp437ToUtf8(line)});
  const int rc = pc_.dos.Execute(
      comspec, tail,
      [&con](std::string_view bytes) {
        con.Write(bytes);
        con.Present();
      },
      &exit_code, [&con] { return con.TakeBreak(); });
  con.Present();
  if (rc != kDosOk) exit_code = -1;
  if (pc_.log != nullptr) pc_.log->Write({"command-exit", std::to_string(exit_code)});
  if (rc != kDosOk && !pc_.dos.ExecuteProblem().empty()) pc_.notes.Add(pc_.dos.ExecuteProblem());
  return exit_code;
}

bool DosServices::SyncDirectory(std::string_view dos_dir) {
  const int rc = kdv::SyncDirectory(pc_.dos, dos_dir);
  if (pc_.log != nullptr) pc_.log->Write({"sync", Cp437ToUtf8(dos_dir), std::to_string(rc)});
  return rc == kDosOk;
}

}  // namespace kdv
