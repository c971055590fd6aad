#pragma once
// The installer's main screen: the two-part double frame, the title
// screen inside it, the work area that actions clear, and shutdown.
#include "console/screen.h"

namespace kdv {

class MainScreen {
 public:
  explicit MainScreen(Screen& screen) : screen_(screen) {}

  // Blanks columns 2-78 of rows 4-23 in the colours in effect, then leaves
  // yellow on blue on the console.
  void ClearWorkArea();
  void DrawMainFrame();
  void DrawTitleScreen();
  // One pass of the main loop's redraw: frame, and the title screen while no
  // installation has succeeded.
  void Redraw();
  // Light grey on black, cleared, cursor at the top left.
  void Shutdown();

  bool InstallationDone() const { return installation_done_; }
  void SetInstallationDone() { installation_done_ = true; }
  void ResetInstallationDone() { installation_done_ = false; }

 private:
  Screen& screen_;
  bool installation_done_ = false;
};

}  // namespace kdv
