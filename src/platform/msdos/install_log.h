#pragma once
// The installation log: a host file outside every drive, lines appended and
// handed to the kernel one by one as they happen, so that a run that is
// killed leaves a true beginning of its log. One line is its fields joined
// by tabs, in UTF-8; control characters and bytes that are no UTF-8 are
// written as \xNN, so that a field never breaks a line or another field.
#include <initializer_list>
#include <string>
#include <string_view>

namespace kdv {

inline constexpr const char* kLogVariable = "KORMELDAVINTE_LOG";

// Descriptors handed to a command (the state file, the log) start here,
// clear of 0 to 2 and of those a wrapper script or the child's own start-up
// opens first.
inline constexpr int kHandOverFdBase = 10;

class InstallLog {
 public:
  InstallLog() = default;
  ~InstallLog();
  InstallLog(const InstallLog&) = delete;
  InstallLog& operator=(const InstallLog&) = delete;

  // Opens path for appending, created when missing: "" or the reason.
  std::string Open(const std::string& path);
  // Writes to a descriptor that is already open for appending (the one
  // handed to a command); it is not closed here.
  void Adopt(int fd) { fd_ = fd; }
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  void Write(std::initializer_list<std::string_view> fields);
  // The first write that failed (a full disk), or "": the run goes on.
  const std::string& Problem() const { return problem_; }

  // A field as the log writes it.
  static std::string Escape(std::string_view field);

 private:
  int fd_ = -1;
  bool owned_ = false;
  std::string path_;
  std::string problem_;
};

}  // namespace kdv
