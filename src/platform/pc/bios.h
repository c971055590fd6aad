#pragma once
// The PC BIOS services the system uses: video mode and page (10h/0Fh),
// cursor position and shape (10h/03h, 10h/01h), equipment word (11h).
#include <cstdint>

namespace kdv {

class Bios {
 public:
  explicit Bios(bool monochrome, std::uint8_t video_mode = 3) : monochrome_(monochrome), video_mode_(video_mode) {}

  struct VideoMode {
    std::uint8_t mode;
    std::uint8_t page;
  };
  VideoMode GetVideoMode() const { return {video_mode_, 0}; }
  void SetVideoMode(std::uint8_t mode) { video_mode_ = mode; }
  static bool IsTextMode(std::uint8_t mode) { return mode <= 3 || mode == 7; }

  struct CursorShape {
    std::uint8_t start;
    std::uint8_t end;
  };
  CursorShape GetCursorShape(std::uint8_t /*page*/) const { return shape_; }
  void SetCursorShape(std::uint8_t start, std::uint8_t end) { shape_ = {start, end}; }
  // Start line with bit 5 set hides the cursor.
  bool CursorHidden() const { return (shape_.start & 0x20) != 0; }

  // Bits 4-5: initial video mode; 3 = 80x25 monochrome, 2 = 80x25 colour.
  std::uint16_t EquipmentWord() const { return monochrome_ ? 0x0030 : 0x0020; }
  bool monochrome() const { return monochrome_; }

 private:
  bool monochrome_;
  std::uint8_t video_mode_;
  CursorShape shape_{static_cast<std::uint8_t>(monochrome_ ? 11 : 6), static_cast<std::uint8_t>(monochrome_ ? 12 : 7)};
};

}  // namespace kdv
