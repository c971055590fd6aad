#include "help/dos_help_files.h"

#include <array>

namespace kdv {

namespace {

// The bytes of an open DOS file, read in blocks. A read fault is not
// answered by the help system: the automatic I/O check ends the program.
class DosFileBytes : public ByteSource {
 public:
  DosFileBytes(Runtime& runtime, DosFile file) : runtime_(runtime), file_(std::move(file)) {}
  ~DosFileBytes() override { file_.Close(); }

  int Get() override {
    if (pos_ == end_) {
      if (at_end_) return -1;
      std::size_t got = 0;
      runtime_.SetIoResult(file_.Read(buffer_.data(), buffer_.size(), got), "ShowHelpTopic");
      pos_ = 0;
      end_ = got;
      if (got == 0) {
        at_end_ = true;
        return -1;
      }
    }
    return static_cast<unsigned char>(buffer_[pos_++]);
  }

 private:
  Runtime& runtime_;
  DosFile file_;
  std::array<char, 4096> buffer_{};
  std::size_t pos_ = 0, end_ = 0;
  bool at_end_ = false;
};

}  // namespace

std::string DosHelpFiles::FullPath(std::string_view name) { return pc_.dos.FullPath(name); }

bool DosHelpFiles::FileExists(std::string_view path) { return services_.FileExists(path); }

std::unique_ptr<ByteSource> DosHelpFiles::OpenForReading(std::string_view path, int& error) {
  DosFile file;
  error = pc_.dos.Open(path, kAccessRead, file);
  if (error != 0) return nullptr;
  return std::make_unique<DosFileBytes>(pc_.runtime, std::move(file));
}

}  // namespace kdv
