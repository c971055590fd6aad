#pragma once
// The three modal boxes: the error box at the bottom of the screen, the
// message box and the yes/no question. Each leaves the screen, window,
// cursor and colours exactly as it found them.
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
  void DrawErrorBox(std::string_view text);

  Screen& screen_;
  Keys& keys_;
  Windows& windows_;
};

}  // namespace kdv
