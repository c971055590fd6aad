#include "app/main_screen.h"

#include "app/credits.h"
#include "platform/base/cp437.h"

namespace kdv {

void MainScreen::ClearWorkArea() {
  screen_.HideCursor();
  screen_.ClearArea(2, 4, 78, 23);
  screen_.console().TextColor(Yellow);
  screen_.console().TextBackground(Blue);
  screen_.ShowCursor();
}

void MainScreen::DrawMainFrame() {
  screen_.DrawBox(1, 1, 79, 3, BoxDouble);
  screen_.DrawBox(1, 3, 79, 25, BoxDouble);
  screen_.WriteAt(1, 3, "╠"_cp);
  screen_.WriteAt(79, 3, "╣"_cp);
}

void MainScreen::DrawTitleScreen() {
  ClearWorkArea();
  screen_.WriteAt(11, 7, "   Installationsprogramm   für   K O R M E L D A V I N T E"_cp);
  screen_.WriteAt(11, 8, "────────────────────────────────────────────────────────────"_cp);
  struct Position {
    int x, y;
  };
  constexpr Position kCreditPositions[6] = {{23, 10}, {23, 11}, {23, 12}, {28, 13}, {29, 14}, {29, 15}};
  for (int i = 0; i < 6; ++i) screen_.WriteAt(kCreditPositions[i].x, kCreditPositions[i].y, kCreditLines[i]);
}

void MainScreen::Redraw() {
  DrawMainFrame();
  if (!installation_done_) DrawTitleScreen();
}

void MainScreen::Shutdown() {
  screen_.console().TextBackground(Black);
  screen_.console().TextColor(LightGrey);
  screen_.console().ClrScr();
}

}  // namespace kdv
