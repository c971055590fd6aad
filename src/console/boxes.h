#pragma once
// The three modal boxes: the error box at the bottom of the screen, the
// message box and the yes/no question. Each leaves the screen, window,
// cursor and colours exactly as it found them.
#include <string>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"
#include "console/windows.h"

namespace kdv {

class Boxes {
 public:
  Boxes(Screen& screen, Keys& keys, Windows& windows) : screen_(screen), keys_(keys), windows_(windows) {}

  void ShowError(std::string_view text);
  void ShowMessage(int x, int y, std::string_view title, std::string_view text);
  bool AskYesNo(int x, int y, std::string_view title, std::string_view question);

  // The error box for a fatal report: drawn without a screen image of its
  // own, since the program ends after it.
  void ShowFatalError(std::string_view text);

 private:
  // What a box puts back when it closes.
  struct Saved {
    bool cursor_visible = true;
    WindowAndCursor window{};
  };
  // Notes cursor and window, saves the screen, switches to the full screen.
  void BeginBox(Saved& saved);
  // The cursor shown again only if it was, screen, colours, window and cursor back.
  void EndBox(const Saved& saved);
  void DrawErrorBox(std::string_view text);
  // Frame, blank inside row and centred text of a message or question box;
  // returns the inside width.
  int DrawTextBox(int x, int y, const std::string& title, const std::string& text);

  Screen& screen_;
  Keys& keys_;
  Windows& windows_;
};

}  // namespace kdv
