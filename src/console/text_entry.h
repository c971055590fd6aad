#pragma once
// The text-entry dialog: one line of input in a small framed box, with a
// proposed text and a confirmation before the input is accepted.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/boxes.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "console/windows.h"

namespace kdv {

inline constexpr int TextEntryColour = LightCyan;
inline constexpr int TextEntryBackground = Black;
inline constexpr int ConfirmColumn = 27;
inline constexpr int ConfirmRow = 22;

class TextEntry {
 public:
  TextEntry(Screen& screen, Windows& windows, Boxes& boxes, LineEditor& editor)
      : screen_(screen), windows_(windows), boxes_(boxes), editor_(editor) {}

  // (x, y): absolute top-left corner of the box. Returns the confirmed text,
  // or the empty text after Esc.
  std::string AskText(std::uint8_t x, std::uint8_t y, std::uint8_t width, FieldType field_type, std::string_view title,
                      std::string_view default_text);

 private:
  Screen& screen_;
  Windows& windows_;
  Boxes& boxes_;
  LineEditor& editor_;
};

}  // namespace kdv
