/*
 * Pins how raw console input becomes key codes. The scan-code translation is checked directly from
 * a table; the reading calls get their input from a ConsoleRig, whose script must be filled before
 * they run and whose pending count shows what they left.
 */
#include <gtest/gtest.h>

#include "support/console_rig.h"

namespace kdv {
namespace {

TEST(Keys, TranslationTable) {
  struct Case {
    int scan;
    KeyCode code;
  };
  const Case cases[] = {
      {59, 250},
      {68, 241},
      {84, 240},
      {98, 226},
      {99, 224},
      {103, 220},
      {113, 210},
      {35, 194},
      {16, 209},
      {50, 184},
      {129, 174},
      {120, 183},
      {71, 173},
      {73, 172},
      {79, 171},
      {81, 170},
      {115, 169},
      {116, 168},
      {117, 167},
      {118, 166},
      {114, 165},
      {82, 163},
      {83, 162},
      {72, 161},
      {80, 160},
      {77, 159},
      {75, 158},
      {119, 157},
      {15, 0},
      {3, 0},
      {130, 0},
      {132, 0},
      {0, 0},
      // the ends of every block
      {67, 242},
      {93, 231},
      {94, 230},
      {104, 219},
      {25, 200},
      {21, 204},
      {30, 199},
      {38, 191},
      {44, 190},
      {128, 175},
      {26, 0},
      {39, 0},
      {51, 0},
      {58, 0},
      {69, 0},
      {114, 165},
      {119, 157},
      {131, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Keys::TranslateExtendedKey(c.scan), c.code) << "scan " << c.scan;
  // Sweeps the whole byte range: 225 is no translation result, so the 225 read in the next test
  // can only be the plain character.
  for (int scan = 0; scan < 256; ++scan) EXPECT_NE(Keys::TranslateExtendedKey(scan), 225);
}

TEST(Keys, ReadKeyCodeFoldsExtendedKeysAndEsc) {
  ConsoleRig rig;
  rig.script().Extended(59);
  rig.script().Char(27);
  rig.script().Char(13);
  // Plain character 132 passes through unchanged, although the scan code 132 translates to 0.
  rig.script().Char(132);
  rig.script().Char(225);
  rig.script().Extended(15);
  EXPECT_EQ(rig.keys.ReadKeyCode(), KeyF1);
  EXPECT_EQ(rig.keys.ReadKeyCode(), KeyEsc);
  EXPECT_EQ(rig.keys.ReadKeyCode(), KeyEnter);
  EXPECT_EQ(rig.keys.ReadKeyCode(), 132);
  EXPECT_EQ(rig.keys.ReadKeyCode(), 225);
  EXPECT_EQ(rig.keys.ReadKeyCode(), KeyNone);
}

TEST(Keys, WaitForKeyConsumesEverythingUntilEsc) {
  ConsoleRig rig;
  rig.Press({KeyEnter, 'a', KeyF5, KeyEsc, 'z'});
  rig.keys.WaitForKey(KeyEsc);
  // Enter, 'a', F5 and Esc itself are consumed, leaving only 'z'.
  EXPECT_EQ(rig.script().pending(), 1u);
}

}  // namespace
}  // namespace kdv
