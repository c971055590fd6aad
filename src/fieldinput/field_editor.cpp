#include "fieldinput/field_editor.h"

#include <algorithm>

#include "platform/base/cp437.h"

namespace kdv {

namespace {

bool EndsEditing(KeyCode key) {
  if (key == KeyEnter) return true;
  if (!IsExtendedKeyCode(key)) return false;
  switch (key) {
    case KeyHome:
    case KeyEnd:
    case KeyLeft:
    case KeyRight:
    case KeyDel:
    case KeyIns:
    case KeyAltH: return false;
    default: return true;
  }
}

std::string Part(const std::string& text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string();
}

}  // namespace

void FieldEditor::Redraw(const Field& f) {
  screen_.WriteAt(f.column, f.row, f.text);
  screen_.DrawHorizontalRun(f.column + static_cast<int>(f.text.size()), f.row,
                            static_cast<int>(f.width - f.text.size()), ' ');
}

void FieldEditor::PlaceCursor(const Field& f) {
  screen_.console().GotoXY(f.column + static_cast<int>(f.cursor), f.row);
}

bool FieldEditor::Check(Field& f) {
  switch (f.type) {
    case FieldType::Text: return true;
    case FieldType::Real: conv_.TextToReal(f.text); return conv_.TakeLastError() == 0;
    case FieldType::Integer: conv_.TextToInteger(f.text); return conv_.TakeLastError() == 0;
    case FieldType::Date: {
      // The separators at characters 3 and 6 are not looked at.
      const auto day = conv_.TextToInteger(Part(f.text, 0, 2));
      const auto month = conv_.TextToInteger(Part(f.text, 3, 2));
      const auto year = conv_.TextToInteger(Part(f.text, 6, 4));
      const std::string date = conv_.DateText(day, month, year);
      if (date == "00.00.0000") return false;
      f.text = date;
      return true;
    }
    case FieldType::Time: {
      bool ok = true;
      const auto hours = conv_.TextToInteger(Part(f.text, 0, 2));
      ok = conv_.TakeLastError() == 0 && ok;
      const auto minutes = conv_.TextToInteger(Part(f.text, 3, 2));
      ok = conv_.TakeLastError() == 0 && ok;
      const auto seconds = conv_.TextToInteger(Part(f.text, 6, 2));
      ok = conv_.TakeLastError() == 0 && ok;
      const std::string time = conv_.TimeText(hours, minutes, seconds, 0, true, false);
      if (!ok || time == "00:00:00") return false;
      f.text = time;
      return true;
    }
    case FieldType::YesNo:
      if (!f.text.empty() && f.text[0] >= 'a' && f.text[0] <= 'z') f.text[0] = static_cast<char>(f.text[0] - 32);
      return f.text == "J" || f.text == "N";
  }
  return true;
}

void FieldEditor::ShowFieldHelp() {
  help_.HelpBegin();
  if (help_.ShowHelpTopic(FieldHelpTopic)) {
    screen_.WriteAt(3, 2, "→"_cp);
    screen_.WriteAt(3, 3, "←"_cp);
    screen_.WriteAt(3, 4, "↑"_cp);
    screen_.WriteAt(3, 5, "↓"_cp);
    screen_.HideCursor();
    keys_.WaitForKey(KeyEsc);
    screen_.ShowCursor();
  }
  help_.HelpEnd();
  // Editing goes on in the normal pair reversed.
  Console& con = screen_.console();
  con.TextColor(screen_.NormalColours().background);
  con.TextBackground(screen_.NormalColours().text);
}

std::string FieldEditor::EditField(std::uint8_t label_column, std::uint8_t row, std::uint8_t width,
                                   FieldType field_type, bool cursor_at_start, bool highlight, bool keep_on_full,
                                   std::string_view label, std::string_view default_text, std::string_view status_text,
                                   KeyCode& exit_key) {
  const std::string status = Cut(status_text);
  ShowStatus(status);
  Field f = OpenField(label_column, row, width, field_type, label);
  // A default longer than the field is cut to it, so that the text always fits.
  f.text = Cut(default_text, f.width);
  f.cursor = cursor_at_start ? 0 : f.text.size();
  if (highlight) {
    Console& con = screen_.console();
    con.TextBackground(HighlightBackground);
    con.TextColor(HighlightText);
    screen_.DrawHorizontalRun(f.column, f.row, static_cast<int>(f.width), ' ');
  }
  Redraw(f);
  PlaceCursor(f);

  bool done = false;
  while (!done) {
    const KeyCode key = keys_.ReadKeyCode();
    if (!EditKey(f, key)) done = TypeKey(f, key, keep_on_full, exit_key);
    PlaceCursor(f);
    if (done && !Check(f)) {
      screen_.BeepOnce();
      done = false;
    }
  }

  CloseField(f, highlight, status);
  return f.text;
}

void FieldEditor::ShowStatus(const std::string& status) {
  if (status.empty()) return;
  Console& con = screen_.console();
  con.GotoXY(1, StatusRow);
  con.ClrEol();
  const int column = static_cast<int>(39.0 - static_cast<double>(status.size()) / 2.0) + 1;
  screen_.WriteColouredAt(column, StatusRow, StatusColour, status);
}

FieldEditor::Field FieldEditor::OpenField(std::uint8_t label_column, std::uint8_t row, std::uint8_t width,
                                          FieldType field_type, std::string_view label) {
  const std::string label_text = Cut(label);
  Field f;
  f.type = static_cast<std::uint8_t>(field_type) <= 5 ? field_type : FieldType::Text;
  f.width = std::min<std::size_t>(width, MaxFieldWidth);
  if (f.type == FieldType::Date) f.width = 10;
  if (f.type == FieldType::Time) f.width = 8;
  if (f.type == FieldType::YesNo) f.width = 1;
  f.row = row;
  f.column = label_column + static_cast<int>(label_text.size()) + 1;
  screen_.WriteAt(label_column, row, label_text);
  Redraw(f);  // the empty field, before the default is in it
  return f;
}

bool FieldEditor::EditKey(Field& f, KeyCode key) {
  switch (key) {
    case KeyHome: f.cursor = 0; break;
    case KeyEnd: f.cursor = f.text.size(); break;
    case KeyLeft:
      if (f.cursor >= 1)
        --f.cursor;
      else
        screen_.Beep(1);
      break;
    case KeyRight:
      if (f.cursor < f.text.size())
        ++f.cursor;
      else
        screen_.Beep(1);
      break;
    case KeyDel:
      if (f.cursor < f.text.size()) f.text.erase(f.cursor, 1);
      Redraw(f);
      break;
    case KeyIns:
      if (f.text.size() < f.width) f.text.insert(f.cursor, 1, ' ');
      Redraw(f);
      break;
    case KeyBackspace:
      if (f.cursor >= 1) {
        f.text.erase(--f.cursor, 1);
        Redraw(f);
      }
      break;
    case KeyCtrlT:
      f.text.resize(f.cursor);
      Redraw(f);
      break;
    case KeyCtrlY:
      f.text.clear();
      f.cursor = 0;
      Redraw(f);
      break;
    case KeyAltH: ShowFieldHelp(); break;
    default: return false;
  }
  return true;
}

bool FieldEditor::TypeKey(Field& f, KeyCode key, bool keep_on_full, KeyCode& exit_key) {
  if (EndsEditing(key)) {
    exit_key = key;
    return true;
  }
  if (f.cursor < f.text.size()) {
    // Overwrite mode: the character replaces the one under the cursor.
    screen_.WriteAt(f.column + static_cast<int>(f.cursor), f.row, std::string(1, static_cast<char>(key)));
    f.text[f.cursor++] = static_cast<char>(key);
  } else if (f.text.size() < f.width) {
    screen_.WriteAt(f.column + static_cast<int>(f.cursor), f.row, std::string(1, static_cast<char>(key)));
    f.text.push_back(static_cast<char>(key));
    ++f.cursor;
    if (f.cursor == f.width && !keep_on_full) {
      Redraw(f);
      exit_key = KeyEnter;
      return true;
    }
  }
  return false;
}

void FieldEditor::CloseField(const Field& f, bool highlight, const std::string& status) {
  Console& con = screen_.console();
  if (highlight) {
    const ColourPair normal = screen_.NormalColours();
    con.TextBackground(normal.background);
    con.TextColor(normal.background);
    screen_.DrawHorizontalRun(f.column, f.row, static_cast<int>(f.width), ' ');
    con.TextColor(normal.text);
    Redraw(f);
  }
  if (!status.empty()) {
    con.GotoXY(1, StatusRow);
    con.ClrEol();
  }
}

}  // namespace kdv
