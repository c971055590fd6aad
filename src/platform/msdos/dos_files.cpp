/*
 * Reads and writes host files through descriptors that one object owns at a time, and reads text
 * line by line on top of that. A text reader works on a buffer filled either from its file or once
 * from bytes in memory. Eof drives it: it refills the buffer, stops at a Ctrl-Z and keeps a read
 * fault until TakeError fetches it, so the line functions call it before they touch a byte. The
 * read position never passes the first Ctrl-Z in the buffer.
 */
#include "platform/msdos/dos_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/msdos/dos.h"
#include "platform/msdos/dos_drives.h"

namespace kdv {

DosFile::~DosFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Assignment first closes what fd_ holds; the member initializers have already set it to -1, so
// nothing is closed here.
DosFile::DosFile(DosFile&& other) noexcept { *this = std::move(other); }

DosFile& DosFile::operator=(DosFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    mode_ = other.mode_;
    drive_ = other.drive_;
    space_ = other.space_;
    other.fd_ = -1;
  }
  return *this;
}

int DosFile::Read(void* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return kDosNotOpen;
  if (mode_ == kAccessWrite) return kDosAccessDenied;
  // A signal only repeats the read. Fewer bytes than asked for are no end of file.
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return kDosOk;
    }
    if (errno != EINTR) return kDosReadFault;
  }
}

int DosFile::Write(const void* buffer, std::size_t size) {
  if (fd_ < 0) return kDosNotOpen;
  if (mode_ == kAccessRead) return kDosAccessDenied;
  std::size_t allowed = size;
  std::uint64_t growth = 0;
  if (space_ != nullptr && space_->Sized(drive_)) {
    // A sized medium: the file may grow only by the free space left.
    struct stat st;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (::fstat(fd_, &st) != 0 || at < 0) return kDosWriteFault;
    const std::int64_t end = static_cast<std::int64_t>(at) + static_cast<std::int64_t>(size);
    // Only bytes past the present end count as growth. In a file of 100 bytes, 30 written at 90
    // end at 120, so wanted is 20; if Fits grants 5, allowed is 30 - 15 = 15. The same 30 bytes at
    // 20 want no growth.
    const auto wanted = static_cast<std::uint64_t>(std::max<std::int64_t>(0, end - st.st_size));
    growth = space_->Fits(drive_, wanted);
    allowed = size - static_cast<std::size_t>(wanted - growth);
  }
  const char* p = static_cast<const char*>(buffer);
  std::size_t left = allowed;
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kDosWriteFault;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (space_ != nullptr) space_->AddUsed(drive_, static_cast<std::int64_t>(growth));
  return allowed < size ? kDosWriteFault : kDosOk;
}

int DosFile::Close() {
  if (fd_ < 0) return kDosNotOpen;
  const int rc = ::close(fd_);
  // Cleared even when close fails, so the destructor does not close the same number again.
  fd_ = -1;
  return rc == 0 ? kDosOk : kDosWriteFault;
}

// ---------------------------------------------------------------- text files

namespace {
constexpr std::size_t kTextBuffer = 64 * 1024;
constexpr char kCtrlZ = 26;
}  // namespace

int TextFile::Open(Dos& dos, std::string_view name) {
  if (file_.IsOpen()) static_cast<void>(file_.Close());  // a read handle: nothing to lose
  const int rc = dos.Open(name, kAccessRead, file_);
  // Fill reads as many bytes as the buffer is long, and Close or OpenBytes may have left it empty
  // or short; a length of 0 would look like the end of the file.
  buffer_.resize(kTextBuffer);
  pos_ = end_ = ctrl_z_ = 0;
  at_physical_end_ = stopped_ = in_memory_ = false;
  error_ = 0;
  return rc;
}

void TextFile::OpenBytes(std::string_view bytes) {
  if (file_.IsOpen()) static_cast<void>(file_.Close());  // a read handle: nothing to lose
  buffer_.assign(bytes.begin(), bytes.end());
  pos_ = 0;
  end_ = buffer_.size();
  const void* z = end_ == 0 ? nullptr : std::memchr(buffer_.data(), kCtrlZ, end_);
  ctrl_z_ = z == nullptr ? end_ : static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
  // With the end already marked, Fill never turns to file_.
  at_physical_end_ = in_memory_ = true;
  stopped_ = false;
  error_ = 0;
}

int TextFile::Fill() {
  if (pos_ < end_ || at_physical_end_) return kDosOk;
  std::size_t got = 0;
  const int rc = file_.Read(buffer_.data(), buffer_.size(), got);
  if (rc != kDosOk) return rc;
  pos_ = 0;
  end_ = got;
  if (got == 0) at_physical_end_ = true;
  const void* z = std::memchr(buffer_.data(), kCtrlZ, end_);
  ctrl_z_ = z == nullptr ? end_ : static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
  return kDosOk;
}

bool TextFile::Eof() {
  if (!IsOpen()) {
    error_ = kDosNotOpen;
    return true;
  }
  if (stopped_) return true;
  if (pos_ >= end_) {
    const int rc = Fill();
    if (rc != kDosOk) {
      error_ = rc;
      return true;
    }
    if (pos_ >= end_) return true;
  }
  // Without a Ctrl-Z, ctrl_z_ equals end_, but that position was dealt with above, so equality
  // here means a real one. It is not consumed, and stopped_ keeps the end in force.
  if (pos_ == ctrl_z_) {
    stopped_ = true;
    return true;
  }
  return false;
}

int TextFile::LineEnd() {
  if (Eof()) return TakeError();
  if (buffer_[pos_] == '\r') {
    ++pos_;
    // Eof may refill the buffer here, so a CR as its last byte and the LF first in the next still
    // make one line end.
    if (!Eof() && buffer_[pos_] == '\n') ++pos_;
  }
  return TakeError();
}

// A line may span several buffers; each round appends one piece. With max 255, a line of 300
// characters gives 255 and the other 45 are passed over. At the end of the file it returns 0 with
// an empty line, so callers tell that from a blank line by Eof.
int TextFile::ReadLine(std::string& out, std::size_t max) {
  out.clear();
  while (!Eof()) {
    const char* start = buffer_.data() + pos_;
    const std::size_t limit = ctrl_z_ - pos_;  // bytes before a Ctrl-Z or the buffer's end
    const void* cr = std::memchr(start, '\r', limit);
    const std::size_t len = cr == nullptr ? limit : static_cast<std::size_t>(static_cast<const char*>(cr) - start);
    if (out.size() < max) out.append(start, std::min(len, max - out.size()));
    pos_ += len;
    if (cr != nullptr) break;
  }
  // Checked before LineEnd, whose Eof would try the failed read again.
  if (const int e = TakeError(); e != kDosOk) return e;
  return LineEnd();
}

int TextFile::SkipLine() {
  while (!Eof()) {
    const char* start = buffer_.data() + pos_;
    const std::size_t limit = ctrl_z_ - pos_;
    const void* cr = std::memchr(start, '\r', limit);
    if (cr != nullptr) {
      pos_ += static_cast<std::size_t>(static_cast<const char*>(cr) - start);
      break;
    }
    pos_ += limit;
  }
  if (const int e = TakeError(); e != kDosOk) return e;
  return LineEnd();
}

int TextFile::Close() {
  buffer_.clear();
  buffer_.shrink_to_fit();
  // file_ is not open in this case and its Close would answer kDosNotOpen.
  if (in_memory_) {
    in_memory_ = false;
    return kDosOk;
  }
  return file_.Close();
}

}  // namespace kdv
