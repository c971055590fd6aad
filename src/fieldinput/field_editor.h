#pragma once
// The field editor: one line of input in a fixed-width field, edited in
// overwrite mode, checked and normalised by its type when it is left, with
// the help on input fields on Alt+H.
#include <cstdint>
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "fieldinput/conversions.h"
#include "help/help_system.h"

namespace kdv {

enum class FieldType : std::uint8_t { Text = 0, Real = 1, Integer = 2, Date = 3, Time = 4, YesNo = 5 };

inline constexpr std::size_t MaxFieldWidth = 79;
inline constexpr int StatusRow = 25;
inline constexpr int StatusColour = Yellow;
inline constexpr int HighlightText = White;
inline constexpr int HighlightBackground = Cyan;
inline constexpr std::string_view FieldHelpTopic = "HilfeEingabefeld";

class FieldEditor final : public LineEditor {
 public:
  FieldEditor(Screen& screen, Keys& keys, Conversions& conversions, HelpSystem& help)
      : screen_(screen), keys_(keys), conv_(conversions), help_(help) {}

  // Positions are relative to the current text window. Returns the final
  // text; `exit_key` receives the key that ended the edit. Any type value
  // above 5 is taken as Text; Date, Time and YesNo fix their own widths.
  std::string EditField(std::uint8_t label_column, std::uint8_t row, std::uint8_t width, FieldType field_type,
                        bool cursor_at_start, bool highlight, bool keep_on_full, std::string_view label,
                        std::string_view default_text, std::string_view status_text, KeyCode& exit_key) override;

 private:
  struct Field {
    int column = 1;
    int row = 1;
    std::size_t width = 0;
    FieldType type = FieldType::Text;
    std::string text;
    std::size_t cursor = 0;
  };

  // The steps of EditField.
  void ShowStatus(const std::string& status);
  // Writes the label and the empty field; the field's place, width and type.
  Field OpenField(std::uint8_t label_column, std::uint8_t row, std::uint8_t width, FieldType field_type,
                  std::string_view label);
  // A cursor or editing key acted on; false for any other key.
  bool EditKey(Field& f, KeyCode key);
  // A key that ends the edit, or a character typed in overwrite mode; true
  // when the edit ends (`exit_key` set).
  bool TypeKey(Field& f, KeyCode key, bool keep_on_full, KeyCode& exit_key);
  // The field back in the normal colours, the status line cleared.
  void CloseField(const Field& f, bool highlight, const std::string& status);

  void Redraw(const Field& f);
  void PlaceCursor(const Field& f);
  // The check of the field's type; may normalise the text.
  bool Check(Field& f);
  void ShowFieldHelp();

  Screen& screen_;
  Keys& keys_;
  Conversions& conv_;
  HelpSystem& help_;
};

}  // namespace kdv
