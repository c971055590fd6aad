/*
 * Checks what the title screen draws, what a later redraw keeps, and how the screen is left at the
 * end. Most tests start from a rig that clears the console and sets yellow on blue, then read
 * single cells by column and row, both counted from 1. Redraw depends on state: until the
 * installation is marked as done it restores the whole title screen, and afterwards it repairs the
 * frame but leaves the work area alone. The tests therefore draw marks over the screen between two
 * redraws and look at which ones survive.
 */
#include <gtest/gtest.h>

#include "app/main_screen.h"
#include "platform/base/cp437.h"
#include "support/console_rig.h"
#include "support/golden_screen.h"

namespace kdv {
namespace {

struct MainScreenRig : ConsoleRig {
  MainScreenRig() : main(screen) {
    h.pc.console.ClrScr();
    screen.SetColours(14, 1, true);
    screen.NormalColours() = {14, 1};
  }
  MainScreen main;
};

TEST(MainScreen, FirstPassShowsFrameAndTitleInYellowOnBlue) {
  MainScreenRig rig;
  rig.main.Redraw();
  EXPECT_EQ(
      rig.h.RowText(1), "╔" + std::string() + [] {
        std::string s;
        // The 77 bars fill columns 2 to 78 between the corners in columns 1 and 79. Column 80
        // stays blank, which is why the expected row ends with a space after the corner.
        for (int i = 0; i < 77; ++i) s += "═";
        return s;
      }() + "╗ ");
  EXPECT_EQ(rig.h.Text(1, 2, 1), "║");
  EXPECT_EQ(rig.h.Text(79, 2, 2), "║ ");
  EXPECT_EQ(rig.h.Text(1, 3, 2), "╠═");
  EXPECT_EQ(rig.h.Text(78, 3, 3), "═╣ ");
  EXPECT_EQ(rig.h.Text(1, 25, 1), "╚");
  EXPECT_EQ(rig.h.Text(79, 25, 1), "╝");
  EXPECT_EQ(rig.h.Text(11, 7, 58), "   Installationsprogramm   für   K O R M E L D A V I N T E");
  EXPECT_EQ(rig.h.Text(11, 8, 3), "───");
  // The rule runs from column 11 to column 70, 60 characters in all, so column 71 must be blank
  // again.
  EXPECT_EQ(rig.h.Text(70, 8, 1), "─");
  EXPECT_EQ(rig.h.Text(71, 8, 1), " ");
  EXPECT_EQ(rig.h.Text(23, 11, 35), std::string(35, ' '));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(rig.h.Char(80, row), ' ') << row;
    // The attribute is background * 16 + text, here 1 * 16 + 14 = 0x1E. ASSERT ends the test at
    // the first wrong cell, where EXPECT could report up to 2000 of them.
    for (int col = 1; col <= 80; ++col) ASSERT_EQ(rig.h.Attr(col, row), 0x1E) << col << "," << row;
  }
}

// The whole title screen as one picture: the places of the credits lines.
TEST(MainScreen, FirstPassPicture) {
  MainScreenRig rig;
  rig.main.Redraw();
  // The picture rows are 79 characters wide; the blank column 80 is covered by the test above.
  EXPECT_TRUE(ScreenIs(rig.h.pc.video, R"(
╔═════════════════════════════════════════════════════════════════════════════╗
║                                                                             ║
╠═════════════════════════════════════════════════════════════════════════════╣
║                                                                             ║
║                                                                             ║
║                                                                             ║
║            Installationsprogramm   für   K O R M E L D A V I N T E          ║
║         ────────────────────────────────────────────────────────────        ║
║                                                                             ║
║                     (c) 1991 by Bitkontor Quarzhausen                       ║
║                                                                             ║
║                     Programm/Handbuch: Quarzhausener Team                   ║
║                          Version 1.0  -  März 1991                          ║
║                           Am Erfindergarten 7                               ║
║                           9999 Quarzhausen                                  ║
║                                                                             ║
║                                                                             ║
║                                                                             ║
║                                                                             ║
║                                                                             ║
║                                                                             ║
║                                                                             ║
║                                                                             ║
║                                                                             ║
╚═════════════════════════════════════════════════════════════════════════════╝)"));
}

TEST(MainScreen, AfterASuccessTheWorkAreaIsKept) {
  MainScreenRig rig;
  rig.main.Redraw();
  rig.screen.WriteAt(60, 20, "Erfolg");
  rig.main.Redraw();
  EXPECT_EQ(rig.h.Text(60, 20, 6), "      ");  // still the title screen: cleared
  // Columns 20 to 25 of row 12 overlap the credits line that starts at column 23, so this mark
  // would be lost if the title were drawn again, even without clearing.
  rig.screen.WriteAt(20, 12, "Erfolg");
  rig.main.SetInstallationDone();
  // These two marks sit on the left edge and on the line under the title row. Both must turn back
  // into frame characters, which shows that the frame is still redrawn after a success.
  rig.screen.WriteAt(1, 11, "x");  // an action drew over the frame
  rig.screen.WriteAt(30, 3, "y");
  rig.main.Redraw();
  EXPECT_EQ(rig.h.Text(20, 12, 6), "Erfolg");
  EXPECT_EQ(rig.h.Text(1, 11, 1), "║");
  EXPECT_EQ(rig.h.Text(30, 3, 1), "═");
  EXPECT_EQ(rig.h.Text(1, 3, 1), "╠");
}

TEST(MainScreen, ClearWorkAreaUsesTheColoursInEffect) {
  MainScreenRig rig;
  rig.main.Redraw();
  // White on cyan, 3 * 16 + 15 = 0x3F, differs from the normal pair, so the cells show which
  // colours the clearing took.
  rig.h.pc.console.TextColor(15);
  rig.h.pc.console.TextBackground(3);
  rig.main.ClearWorkArea();
  EXPECT_EQ(rig.h.Attr(2, 4), 0x3F);
  EXPECT_EQ(rig.h.Attr(78, 23), 0x3F);
  EXPECT_EQ(rig.h.Attr(2, 24), 0x1E);  // row 24 is not part of it
  EXPECT_EQ(rig.h.Attr(1, 4), 0x1E);
  // The call ends in the normal pair and does not go back to the 0x3F that was in effect when it
  // began.
  EXPECT_EQ(rig.h.pc.console.Attribute(), 0x1E);
  EXPECT_TRUE(rig.screen.CursorVisible());
}

TEST(MainScreen, MonochromeStartClearsWhiteOnBlackButKeepsTheNormalPair) {
  // The plain rig is used because the monochrome configuration has to be passed to its
  // constructor, which MainScreenRig does not offer. The start-up steps are therefore repeated
  // here by hand.
  ConsoleRig rig(MonoConfig(true));
  rig.h.pc.console.ClrScr();
  rig.screen.SetColours(14, 1, true);
  rig.screen.NormalColours() = {14, 1};
  // 0x0F is text 15 on background 0, although 14 on 1 was asked for.
  EXPECT_EQ(rig.h.Attr(40, 12), 0x0F);
  EXPECT_EQ(rig.screen.NormalColours().text, 14);
}

TEST(MainScreen, ShutdownLeavesLightGreyOnBlack) {
  MainScreenRig rig;
  rig.main.Redraw();
  rig.main.Shutdown();
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(rig.h.Char(col, row), ' ');
      // 0x07 is text 7 on background 0. Checking blanks as well as colours makes sure that neither
      // the frame nor the title remains.
      ASSERT_EQ(rig.h.Attr(col, row), 0x07);
    }
  EXPECT_EQ(rig.h.pc.console.CursorCol(), 1);
  EXPECT_EQ(rig.h.pc.console.CursorRow(), 1);
}

}  // namespace
}  // namespace kdv
