#pragma once
// Files of the emulated DOS: a handle opened with access mode 0 (read),
// 1 (write) or 2 (read and write), and text files with the line rules of
// the run-time (CR ends a line, one LF after it belongs to the line end, a
// lone LF is an ordinary character, Ctrl-Z or the physical end ends the file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kdv {

class Dos;
class DriveSpace;

inline constexpr int kAccessRead = 0;
inline constexpr int kAccessWrite = 1;
inline constexpr int kAccessReadWrite = 2;

class DosFile {
 public:
  DosFile() = default;
  // The handle of an open host file on `drive`, whose writes count against
  // the drive's free space (`space`, none for a file outside the drives).
  DosFile(int fd, int mode, int drive, DriveSpace* space) : fd_(fd), mode_(mode), drive_(drive), space_(space) {}
  ~DosFile();
  DosFile(DosFile&& other) noexcept;
  DosFile& operator=(DosFile&& other) noexcept;
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int mode() const { return mode_; }
  // Reads up to `size` bytes; `got` is 0 at the end. Returns 0 or the error.
  [[nodiscard]] int Read(void* buffer, std::size_t size, std::size_t& got);
  // Writes all bytes; on a sized drive a write past its free space writes
  // what fits and fails as a full disk does (101).
  [[nodiscard]] int Write(const void* buffer, std::size_t size);
  [[nodiscard]] int Close();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int mode_ = kAccessRead;
  int drive_ = -1;
  DriveSpace* space_ = nullptr;
};

// A text file open for reading, buffered.
class TextFile {
 public:
  // Opens with access mode 0. Returns 0 or the DOS error.
  [[nodiscard]] int Open(Dos& dos, std::string_view name);
  // A text file over bytes already in memory, with the same rules.
  void OpenBytes(std::string_view bytes);
  // True at the physical end or before a Ctrl-Z. A read fault is kept for
  // TakeError and counts as the end.
  bool Eof();
  // Reads the rest of the line into `out`, at most `max` characters, and
  // moves past the line end (the characters beyond `max` are skipped).
  // Returns 0 or the DOS error.
  [[nodiscard]] int ReadLine(std::string& out, std::size_t max = 255);
  // Moves past the next line end without keeping the line.
  [[nodiscard]] int SkipLine();
  // The next byte without taking it, or -1 where Eof() is true (a read
  // fault is kept for TakeError).
  int PeekByte() { return Eof() ? -1 : static_cast<unsigned char>(buffer_[pos_]); }
  // Takes the next byte, if there is one.
  void SkipByte() {
    if (!Eof()) ++pos_;
  }
  [[nodiscard]] int Close();
  bool IsOpen() const { return file_.IsOpen() || in_memory_; }
  // The error of the last Eof() test, read and cleared.
  int TakeError() {
    const int e = error_;
    error_ = 0;
    return e;
  }

 private:
  int Fill();  // 0 when bytes are available, or at the physical end
  int LineEnd();
  DosFile file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0, end_ = 0;
  std::size_t ctrl_z_ = 0;  // position of the first Ctrl-Z in the buffer, or end_
  bool at_physical_end_ = false;
  bool stopped_ = false;    // a Ctrl-Z was reached
  bool in_memory_ = false;  // the bytes were given, not read from a file
  int error_ = 0;
};

}  // namespace kdv
