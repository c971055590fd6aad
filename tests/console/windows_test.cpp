/*
 * Checks the stack of saved screens and the numbered windows drawn on the display. PushScreen
 * saves the screen on the heap and PopScreen restores it and releases the memory, so depth and
 * heap use return to zero when calls are paired. OpenWindow makes the window's interior the
 * current console window, which later cursor positions then refer to. A push that finds the stack
 * or the heap full shows a report, waits for Esc, clears the screen and ends the program through a
 * ProgramExit exception.
 */
#include <gtest/gtest.h>

#include "platform/base/cp437.h"
#include "support/console_rig.h"

namespace kdv {
namespace {

// Gives each cell a character and attribute computed from its position, so that cells restored one
// place off are noticed: (1, 1) gets 'C' and 8, (2, 1) gets 'D' and 15.
void Scribble(ConsoleRig& rig) {
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      rig.h.pc.video.Char(col, row) = static_cast<std::uint8_t>('A' + (col + row) % 26);
      rig.h.pc.video.Attr(col, row) = static_cast<std::uint8_t>((col * 7 + row) & 0x7F);
    }
}

TEST(Windows, PushDrawPopRestoresEveryCell) {
  ConsoleRig rig;
  Scribble(rig);
  const ScreenImage before = rig.Snapshot();
  rig.windows.PushScreen();
  rig.screen.SetColours(14, 1, true);
  rig.windows.OpenWindow(5, 1, 1, 80, 24, WindowDoubleFrame, 15, 4, "Titel", "");
  rig.windows.PopScreen();
  EXPECT_EQ(rig.Snapshot(), before);
  EXPECT_EQ(rig.windows.Depth(), 0);
  EXPECT_EQ(rig.h.pc.runtime.HeapUsed(), 0u);
}

TEST(Windows, CursorIsRestoredRelativeToTheWindow) {
  ConsoleRig rig;
  rig.windows.SetWindow(10, 5, 60, 20);
  rig.h.pc.console.GotoXY(3, 4);
  rig.windows.PushScreen();
  rig.windows.SetFullScreenWindow();
  rig.windows.PopScreen();
  // These are screen positions. The cursor was at (3, 4) within the window, screen (12, 8), but
  // the pop happens under the full-screen window and the same numbers now mean screen (3, 4).
  // Setting window and cursor together, as below, leads back to (12, 8).
  EXPECT_EQ(rig.h.pc.console.CursorCol(), 3);
  EXPECT_EQ(rig.h.pc.console.CursorRow(), 4);
  rig.windows.SetWindowAndCursor(10, 5, 60, 20, 3, 4);
  EXPECT_EQ(rig.h.pc.console.CursorCol(), 12);
  EXPECT_EQ(rig.h.pc.console.CursorRow(), 8);
}

TEST(Windows, InvalidWindowsChangeNothing) {
  ConsoleRig rig;
  rig.windows.SetWindow(5, 5, 20, 20);
  rig.h.pc.console.GotoXY(2, 2);
  // A left edge beyond the right one, a column 0 and a column 81: each is refused as a whole, so
  // the window and cursor set before stay in force.
  for (auto [x1, y1, x2, y2] : {std::array{10, 5, 9, 20}, std::array{0, 1, 80, 25}, std::array{1, 1, 81, 25}}) {
    rig.windows.SetWindow(x1, y1, x2, y2);
    EXPECT_EQ(rig.windows.CurrentWindow().x1, 5);
    EXPECT_EQ(rig.h.pc.console.WindowRight(), 20);
    EXPECT_EQ(rig.h.pc.console.WhereX(), 2);
  }
  const ScreenImage before = rig.Snapshot();
  // Window numbers 0 and 26 lie just outside the usable range; nothing is drawn and the current
  // window stays.
  rig.windows.OpenWindow(0, 1, 1, 10, 10, 1, 15, 1, "", "");
  rig.windows.OpenWindow(26, 1, 1, 10, 10, 1, 15, 1, "", "");
  EXPECT_EQ(rig.Snapshot(), before);
  EXPECT_EQ(rig.windows.CurrentWindow().x1, 5);
}

TEST(Windows, OpenWindowLeavesItsInteriorCurrent) {
  ConsoleRig rig;
  rig.screen.SetColours(14, 1, false);
  rig.windows.OpenWindow(24, 1, 1, 80, 23, WindowSingleFrame, 14, 1, "┤ QZ7.DOC ├"_cp, "");
  const auto& w = rig.windows.CurrentWindow();
  EXPECT_EQ(w.x1, 2);
  EXPECT_EQ(w.y1, 2);
  EXPECT_EQ(w.x2, 79);
  EXPECT_EQ(w.y2, 22);
  EXPECT_EQ(rig.h.pc.console.CursorCol(), 2);
  EXPECT_EQ(rig.h.pc.console.CursorRow(), 2);
  // Eleven characters centred over 80 columns leave 34 free on the left, so the title starts in
  // column 35.
  EXPECT_EQ(rig.h.Text(35, 1, 11), "┤ QZ7.DOC ├");
  EXPECT_EQ(rig.h.Attr(36, 1), 0x1F);  // title in white
  EXPECT_EQ(rig.h.Attr(1, 1), 0x1E);
  EXPECT_TRUE(rig.windows.IsOpen(24));
}

TEST(Windows, FrameZeroCentresTitlesWithoutLines) {
  ConsoleRig rig;
  rig.windows.OpenWindow(3, 11, 5, 30, 10, 7, 15, 1, "oben", "unten");
  rig.windows.SetFullScreenWindow();
  // Frame value 7 draws no lines, so the outer rows hold only the titles. Both start in column 18:
  // 11 + (19 - 4) / 2 and 11 + (19 - 5) / 2.
  EXPECT_EQ(rig.h.Text(11, 5, 20), "       oben         ");
  EXPECT_EQ(rig.h.Text(11, 10, 20), "       unten        ");
  EXPECT_EQ(rig.h.Text(11, 7, 1), " ");
}

TEST(Windows, TitleLengthLimitIsWidthMinusThree) {
  ConsoleRig rig;
  rig.windows.OpenWindow(1, 1, 1, 20, 5, WindowSingleFrame, 15, 1, std::string(16, 't'), "");
  EXPECT_EQ(rig.windows.Description(1).top_title.size(), 16u);
  // Over columns 1 to 20 the longest title kept is x2 - x1 - 3 = 16 characters; with 17 the stored
  // title is empty, not shortened.
  rig.windows.OpenWindow(2, 1, 1, 20, 5, WindowSingleFrame, 15, 1, std::string(17, 't'), "");
  EXPECT_TRUE(rig.windows.Description(2).top_title.empty());
}

TEST(Windows, MonochromeWindowsAreWhiteOnBlack) {
  ConsoleRig rig(MonoConfig(true));
  rig.windows.OpenWindow(25, 10, 5, 40, 10, WindowDoubleFrame, 15, 1, "", "");
  EXPECT_EQ(rig.h.Attr(20, 7), 0x0F);
}

TEST(Windows, TwentySixthPushIsFatal) {
  ConsoleRig rig;
  for (int i = 0; i < 25; ++i) rig.windows.PushScreen();
  // Enter must not close the report. Both keys have to be consumed, which the pending count of 0
  // confirms later.
  rig.Press({KeyEnter, KeyEsc});
  try {
    rig.windows.PushScreen();
    FAIL() << "the 26th push must end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, ExitImageStackFull);
  }
  // The box was shown (the screen is cleared afterwards, so look at the last frame).
  EXPECT_EQ(rig.script().pending(), 0u);
  // The display still holds the last frame presented, with the report, while RowText below reads
  // the screen memory that has already been cleared.
  const VideoBuffer& shown = rig.h.display.cells();
  std::string row24;
  for (int col = 1; col <= 80; ++col) row24 += static_cast<char>(shown.Char(col, 24));
  EXPECT_NE(row24.find("Mehr als  25 Bild(er) auf dem Heap. Programm wird abgebrochen!"), std::string::npos);
  EXPECT_EQ(rig.h.RowText(24), std::string(80, ' '));
}

TEST(Windows, ExhaustedHeapIsFatal) {
  // An image of 80 by 25 cells with a character and an attribute byte each needs 4,000 bytes, so
  // two fit into 9,000 and the third push fails.
  ConsoleRig rig(HeapConfig(9000));
  rig.windows.PushScreen();
  rig.windows.PushScreen();
  rig.Press(KeyEsc);
  try {
    rig.windows.PushScreen();
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, ExitHeapExhausted);
  }
  const VideoBuffer& shown = rig.h.display.cells();
  std::string row24;
  for (int col = 1; col <= 80; ++col) row24 += static_cast<char>(shown.Char(col, 24));
  // The columns are cut out before the conversion, while each character is still one byte; in
  // UTF-8 the ü takes two and would shift the count.
  EXPECT_EQ(Cp437ToUtf8(row24.substr(4, 70)), " Nicht genügend Speicherplatz auf dem Heap. Programm wird abgebrochen!");
}

TEST(Windows, AfterAFatalReportTheScreenIsClearedInTheStartAttribute) {
  // The cursor comes back only if it was visible when the report was drawn.
  for (bool visible : {true, false}) {
    SCOPED_TRACE(visible);
    ConsoleRig rig;
    rig.screen.SetColours(14, 1, true);
    rig.windows.SetWindow(10, 5, 60, 20);
    if (!visible) rig.screen.HideCursor();
    for (int i = 0; i < MaxScreenImages; ++i) rig.windows.PushScreen();
    rig.Press(KeyEsc);
    EXPECT_THROW(rig.windows.PushScreen(), ProgramExit);
    EXPECT_EQ(rig.screen.CursorVisible(), visible);
    EXPECT_EQ(rig.h.pc.bios.CursorHidden(), !visible);
    // The window set before the failure is not kept: the full screen is current again, with the
    // cursor in its first cell.
    EXPECT_EQ(rig.windows.CurrentWindow().x1, 1);
    EXPECT_EQ(rig.windows.CurrentWindow().y2, 25);
    EXPECT_EQ(rig.h.pc.console.CursorCol(), 1);
    EXPECT_EQ(rig.h.pc.console.CursorRow(), 1);
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(rig.h.Char(col, row), ' ') << col << "," << row;
        ASSERT_EQ(rig.h.Attr(col, row), 0x07) << col << "," << row;  // normal video, not the normal pair
      }
  }
}

}  // namespace
}  // namespace kdv
