#include <gtest/gtest.h>

#include "platform/base/cp437.h"
#include "support/installer_rig.h"

namespace kdv {
namespace {

TEST(Installer, StartLeavesABlueScreenAndYellowOnBlueAsTheNormalPair) {
  // On a monochrome adapter the screen is cleared white on black, while the
  // normal pair is still set to yellow on blue.
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono);
    InstallerRigOptions o;
    o.monochrome = mono;
    InstallerRig rig(o);
    rig.pc->console.Write("Reste vom letzten Programm");
    rig.installer->Start();
    const std::uint8_t want = mono ? 0x0F : 0x1E;
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(rig.pc->video.Char(col, row), ' ') << col << "," << row;
        ASSERT_EQ(rig.pc->video.Attr(col, row), want) << col << "," << row;
      }
    Screen& screen = rig.installer->screen;
    EXPECT_EQ(screen.NormalColours().text, 14);
    EXPECT_EQ(screen.NormalColours().background, 1);
    EXPECT_EQ(screen.SavedColours().text, 15);
    EXPECT_EQ(screen.SavedColours().background, 0);
    EXPECT_EQ(rig.pc->console.Attribute(), want);
    EXPECT_TRUE(screen.CursorVisible());
    EXPECT_FALSE(rig.pc->bios.CursorHidden());
    const WindowRect& w = rig.installer->windows.CurrentWindow();
    EXPECT_EQ(w.x1 + w.y1 + w.x2 + w.y2, 1 + 1 + 80 + 25);
    EXPECT_EQ(rig.installer->windows.Depth(), 0);
    EXPECT_FALSE(rig.installer->main_screen.InstallationDone());
    // Returning to the normal pair gives yellow on blue even on monochrome.
    screen.WriteInverseAt(1, 1, "x");
    EXPECT_EQ(rig.pc->console.Attribute(), 0x1E);
  }
}

TEST(Installer, EndAndEscShutDownWithExitCodeZero) {
  for (KeyCode key : {KeyCode{'E'}, KeyCode{'e'}, KeyEsc}) {
    SCOPED_TRACE(int(key));
    InstallerRig rig;
    rig.Press(key);
    EXPECT_EQ(rig.installer->Run(), 0);
    EXPECT_EQ(rig.script.pending(), 0u);
    // The first pass showed the main screen with the title screen.
    ASSERT_EQ(rig.waits.size(), 1u);
    EXPECT_TRUE(rig.Showed(11, 7, "   Installationsprogramm   für   K O R M E L D A V I N T E"));
    EXPECT_TRUE(rig.Showed(1, 3, "╠"));
    EXPECT_TRUE(rig.Showed(4, 2, "   Programm   "));
    EXPECT_EQ(rig.waits[0].Attr(4, 2), 0x70);
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(rig.pc->video.Char(col, row), ' ') << col << "," << row;
        ASSERT_EQ(rig.pc->video.Attr(col, row), 0x07) << col << "," << row;
      }
    EXPECT_EQ(rig.pc->console.CursorCol(), 1);
    EXPECT_EQ(rig.pc->console.CursorRow(), 1);
    EXPECT_EQ(rig.display.last().cursor_col, 1) << "the final frame is shown";
  }
}

}  // namespace
}  // namespace kdv
