#include "console/text_entry.h"

#include <algorithm>

namespace kdv {

std::string TextEntry::AskText(std::uint8_t x, std::uint8_t y, std::uint8_t width, FieldType field_type,
                               std::string_view title, std::string_view default_text) {
  const std::string title_text = Cut(title);
  std::string text = Cut(default_text);

  const WindowAndCursor saved = windows_.GetWindowAndCursor();
  windows_.PushScreen();
  windows_.SetFullScreenWindow();

  // A field at least as long as the title fills the inside exactly.
  const int w = std::max<int>(static_cast<int>(title_text.size()), width) + 1;
  Console& con = screen_.console();
  con.TextColor(TextEntryColour);
  con.TextBackground(TextEntryBackground);
  screen_.DrawFrame(x, y, x + w, y + 2, FrameSingle, title_text, "");
  screen_.DrawHorizontalRun(x + 1, y + 1, w - 1, ' ');

  bool escaped = false;
  for (;;) {
    KeyCode exit_key = KeyNone;
    text = Cut(editor_.EditField(x, static_cast<std::uint8_t>(y + 1), width, field_type, false, true, true, "", text,
                                 "", exit_key));
    if (exit_key == KeyEsc) {
      escaped = true;
      break;
    }
    if (exit_key == KeyEnter && boxes_.AskYesNo(ConfirmColumn, ConfirmRow, "", " Alles klar ")) break;
  }

  windows_.PopScreen();
  screen_.ApplyNormalColours();
  windows_.SetWindowAndCursor(saved);
  return escaped ? std::string() : text;
}

}  // namespace kdv
