#include "console/boxes.h"

#include <algorithm>
#include <string>

#include "platform/base/cp437.h"

namespace kdv {
namespace {

constexpr auto kErrorTitle = "*  Fehler!  *"_cp;
constexpr auto kBackLabel = "*  Zurück mit [Esc]  *"_cp;
constexpr auto kYesNoSuffix = " (J/N)?"_cp;

}  // namespace

void Boxes::DrawErrorBox(std::string_view text) {
  const int n = static_cast<int>(text.size());
  const int w = n >= 13 ? n + 5 : static_cast<int>(kErrorTitle.size) + 5;
  const int half = w / 2;
  const int left = 40 - half;
  const int right = 40 + half;
  screen_.console().TextColor(White);
  screen_.console().TextBackground(Cyan);
  screen_.DrawFrame(left, 23, right, 25, FrameSingle, kErrorTitle, "");
  screen_.WriteAt(29, 25, kBackLabel);
  screen_.DrawHorizontalRun(left + 1, 24, right - left - 1, ' ');
  screen_.WriteCentred(left + 1, right - 1, 24, text);
  screen_.HideCursor();
  screen_.BeepOnce();
  keys_.WaitForKey(KeyEsc);
}

void Boxes::BeginBox(Saved& saved) {
  saved.cursor_visible = screen_.CursorVisible();
  saved.window = windows_.GetWindowAndCursor();
  windows_.PushScreen();
  windows_.SetFullScreenWindow();
}

void Boxes::EndBox(const Saved& saved) {
  if (saved.cursor_visible) screen_.ShowCursor();
  windows_.PopScreen();
  screen_.ApplyNormalColours();
  windows_.SetWindowAndCursor(saved.window);
}

int Boxes::DrawTextBox(int x, int y, const std::string& title, const std::string& text) {
  const int w = static_cast<int>(std::max(title.size(), text.size())) + 5;
  screen_.console().TextColor(White);
  screen_.console().TextBackground(Cyan);
  screen_.DrawFrame(x, y, x + w + 1, y + 2, FrameSingle, title, "");
  screen_.DrawHorizontalRun(x + 1, y + 1, w, ' ');
  screen_.WriteCentred(x + 1, x + w, y + 1, text);
  return w;
}

void Boxes::ShowError(std::string_view text) {
  const std::string t = Cut(text);
  Saved saved;
  BeginBox(saved);
  DrawErrorBox(t);
  EndBox(saved);
}

void Boxes::ShowFatalError(std::string_view text) {
  const std::string t = Cut(text);
  // The common frame without its screen image: the program ends after it.
  Saved saved;
  saved.cursor_visible = screen_.CursorVisible();
  saved.window = windows_.GetWindowAndCursor();
  windows_.SetFullScreenWindow();
  DrawErrorBox(t);
  if (saved.cursor_visible) screen_.ShowCursor();
  screen_.ApplyNormalColours();
  windows_.SetWindowAndCursor(saved.window);
}

void Boxes::ShowMessage(int x, int y, std::string_view title, std::string_view text) {
  const std::string t = Cut(title);
  const std::string m = Cut(text);
  Saved saved;
  BeginBox(saved);
  const int w = DrawTextBox(x, y, t, m);
  screen_.WriteCentred(x + 1, x + w, y + 2, kBackLabel);
  screen_.Beep(1);
  screen_.HideCursor();
  keys_.WaitForKey(KeyEsc);
  EndBox(saved);
}

bool Boxes::AskYesNo(int x, int y, std::string_view title, std::string_view question) {
  const std::string t = Cut(title);
  const std::string q = Cut(Cut(question) + std::string(kYesNoSuffix));
  Saved saved;
  BeginBox(saved);
  DrawTextBox(x, y, t, q);
  screen_.HideCursor();
  screen_.Beep(1);
  KeyCode key;
  do {
    key = Screen::UpCaseChar(keys_.ReadKeyCode());
  } while (key != 'J' && key != 'N');
  EndBox(saved);
  return key == 'J';
}

}  // namespace kdv
