#pragma once
// What the text-entry dialog needs of a line editor: one field edited in
// place, returning the text and the key that ended the edit. The field
// editor is the one the installer builds.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/keys.h"

namespace kdv {

// The type of an input field. The dialog only passes it on, so its values
// are defined with the editor that acts on them.
enum class FieldType : std::uint8_t;

class LineEditor {
 public:
  virtual ~LineEditor() = default;
  // Positions are relative to the current text window. Returns the final
  // text; `exit_key` receives the key that ended the edit.
  virtual std::string EditField(std::uint8_t label_column, std::uint8_t row, std::uint8_t width, FieldType field_type,
                                bool cursor_at_start, bool highlight, bool keep_on_full, std::string_view label,
                                std::string_view default_text, std::string_view status_text, KeyCode& exit_key) = 0;
};

}  // namespace kdv
