/*
 * Drives the screen's drawing and colour calls on a headless 80 by 25 display and reads the
 * resulting cells back. Colour state lives in two places: the normal pair kept by the screen
 * object and the console's current attribute, which TextColor changes without touching the pair.
 * An attribute is background times 16 plus text, so 14 on 1 reads as 0x1E. Writing calls take
 * positions relative to the console window, while Text and Attr read absolute screen cells.
 */
#include <gtest/gtest.h>

#include "platform/base/cp437.h"
#include "support/console_rig.h"

namespace kdv {
namespace {

TEST(Screen, ValidateColoursRepairsPairs) {
  struct Case {
    int text, background, want_text, want_background;
    bool mono;
  };
  // Equal colours (7 on 7) become 15 on 0. A text colour outside 0 to 15 becomes 15 and keeps its
  // background; background 8 becomes 0 and keeps its text. Monochrome turns 14 on 1 into 15 on 0.
  const Case cases[] = {
      {7, 7, 15, 0, false}, {16, 1, 15, 1, false}, {14, 8, 14, 0, false}, {14, 1, 15, 0, true}, {-1, 2, 15, 2, false},
  };
  for (const auto& c : cases) {
    ConsoleRig rig(MonoConfig(c.mono));
    // ValidateColours rewrites its arguments, so it gets copies and the case keeps the original
    // pair for the failure message.
    int t = c.text, b = c.background;
    rig.screen.ValidateColours(t, b);
    EXPECT_EQ(t, c.want_text) << c.text << "/" << c.background;
    EXPECT_EQ(b, c.want_background) << c.text << "/" << c.background;
  }
}

TEST(Screen, SetColoursClearsInValidatedColours) {
  ConsoleRig colour;
  colour.screen.SetColours(14, 1, true);
  EXPECT_EQ(colour.h.Attr(1, 1), 0x1E);
  EXPECT_EQ(colour.h.Attr(80, 25), 0x1E);
  ConsoleRig mono(MonoConfig(true));
  mono.screen.SetColours(14, 1, true);
  EXPECT_EQ(mono.h.Attr(40, 12), 0x0F);
  EXPECT_EQ(mono.screen.NormalColours().text, 15);
  EXPECT_EQ(mono.screen.NormalColours().background, 0);
}

TEST(Screen, SavingAndRestoringIsOneLevelDeep) {
  ConsoleRig rig;
  rig.screen.SetColours(14, 1, false);
  rig.screen.SetColoursSaving(10, 2, false);
  // The second save replaces the first: the saved pair is now 10 on 2, and 14 on 1 can no longer
  // be restored.
  rig.screen.SetColoursSaving(11, 3, false);
  rig.screen.RestoreColours(false);
  EXPECT_EQ(rig.screen.NormalColours().text, 10);
  EXPECT_EQ(rig.screen.NormalColours().background, 2);
}

TEST(Screen, WriteColouredAtReturnsToNormalTextColour) {
  ConsoleRig rig;
  rig.screen.SetColours(14, 1, false);
  // Makes the current colour differ from the normal one, so that 0x1E after the write proves a
  // return to the normal pair; a return to the previous colour would give 0x13.
  rig.h.pc.console.TextColor(3);
  rig.screen.WriteColouredAt(1, 1, 12, "x");
  EXPECT_EQ(rig.h.Attr(1, 1), 0x1C);
  EXPECT_EQ(rig.h.pc.console.Attribute(), 0x1E);
  // The normal background as colour: written in the current colours.
  rig.h.pc.console.TextColor(3);
  rig.screen.WriteColouredAt(2, 1, 1, "y");
  EXPECT_EQ(rig.h.Attr(2, 1), 0x13);
}

TEST(Screen, CentringRules) {
  // The results fit x1 + (x2 - x1 - length) / 2 in integer division: 28 + (23 - 19) / 2 = 30 and 1
  // + (8 - 3) / 2 = 3. Nothing is clamped, so a text longer than its span starts left of x1.
  EXPECT_EQ(Screen::CentredColumn(1, 80, 10), 35);
  EXPECT_EQ(Screen::CentredColumn(28, 51, 19), 30);
  EXPECT_EQ(Screen::CentredColumn(1, 9, 3), 3);
  EXPECT_LT(Screen::CentredColumn(10, 20, 30), 10);
  // The frame title rule differs: x1 = 1, x2 = 9, length 3 starts in column 4.
  ConsoleRig rig;
  rig.screen.DrawFrame(1, 1, 9, 3, FrameSingle, "abc", "");
  EXPECT_EQ(rig.h.Text(1, 1, 9), "┌──abc──┐");
}

TEST(Screen, FrameStylesAndTitleLengthRule) {
  ConsoleRig rig;
  rig.screen.DrawFrame(1, 1, 10, 3, FrameDouble, "1234567", "");
  EXPECT_EQ(rig.h.Text(1, 1, 10), "╔1234567═╗");
  EXPECT_EQ(rig.h.Text(1, 2, 10), "║        ║");
  EXPECT_EQ(rig.h.Text(1, 3, 10), "╚════════╝");
  // Over columns 1 to 10 seven title characters still fit; an eighth makes the whole title
  // disappear instead of being cut.
  rig.screen.DrawFrame(1, 5, 10, 7, FrameDouble, "12345678", "");
  EXPECT_EQ(rig.h.Text(1, 5, 10), "╔════════╗");
  rig.screen.DrawFrame(1, 9, 4, 10, 0, "", "");
  EXPECT_EQ(rig.h.Text(1, 9, 4), "┌──┐");
  rig.screen.DrawFrame(1, 11, 4, 12, FrameBlocks, "", "");
  EXPECT_EQ(rig.h.Text(1, 11, 4), "▄▄▄▄");
  EXPECT_EQ(rig.h.Text(1, 12, 4), "▀▀▀▀");
  rig.screen.DrawBox(20, 1, 23, 3, BoxSingle);
  EXPECT_EQ(rig.h.Text(20, 1, 4), "┌──┐");
  EXPECT_EQ(rig.h.Text(20, 2, 4), "│  │");
  rig.screen.DrawBox(30, 1, 32, 3, BoxLight);
  EXPECT_EQ(rig.h.Text(30, 3, 3), "░░░");
}

TEST(Screen, ClearAreaBlanksRowsInCurrentColours) {
  ConsoleRig rig;
  for (int row = 1; row <= 24; ++row) rig.screen.WriteAt(1, row, std::string(80, 'x').substr(0, 79));
  rig.h.pc.console.TextBackground(1);
  rig.screen.ClearArea(2, 4, 78, 23);
  int blanks = 0;
  for (int row = 1; row <= 24; ++row)
    for (int col = 1; col <= 79; ++col) blanks += rig.h.Char(col, row) == ' ' ? 1 : 0;
  // Columns 2 to 78 are 77 and rows 4 to 23 are 20, so a single cell blanked outside the area
  // would change the count.
  EXPECT_EQ(blanks, 77 * 20);
  EXPECT_EQ(rig.h.Attr(2, 4), 0x1F);
  ConsoleRig rig2;
  rig2.screen.WriteAt(1, 5, "abc");
  rig2.screen.WriteAt(1, 6, "abc");
  rig2.screen.ClearArea(1, 6, 3, 5);  // y2 < y1: only row y1
  EXPECT_EQ(rig2.h.Text(1, 5, 3), "abc");
  EXPECT_EQ(rig2.h.Text(1, 6, 3), "   ");
  rig2.screen.ClearArea(3, 5, 2, 5);  // x2 < x1: nothing
  EXPECT_EQ(rig2.h.Text(1, 5, 3), "abc");
}

TEST(Screen, UpCaseGerman) {
  std::string word = "grün ß é"_cp;
  // Works in place on code page 437 bytes, which is why the literal is converted first and the
  // result converted back for comparison. Only ü changes here; ß and é stay.
  Screen::UpCaseText(word);
  EXPECT_EQ(Cp437ToUtf8(word), "GRÜN ß é");
  EXPECT_EQ(Screen::UpCaseChar(132), 142);
  EXPECT_EQ(Screen::UpCaseChar(148), 153);
}

TEST(Screen, BeepsAndCursor) {
  ConsoleRig rig;
  rig.screen.Beep(0);
  rig.screen.Beep(-1);
  EXPECT_TRUE(rig.h.speaker.tones().empty());
  rig.screen.Beep(2);
  ASSERT_EQ(rig.h.speaker.tones().size(), 2u);
  EXPECT_EQ(rig.h.speaker.tones()[0].hz, 500u);
  EXPECT_EQ(rig.h.speaker.tones()[0].duration_ms, 200u);
  // The second tone starts at 200 ms, the length of the first, so the beeps follow each other
  // without a gap.
  EXPECT_EQ(rig.h.speaker.tones()[1].start_ms, 200u);
  rig.screen.HideCursor();
  EXPECT_FALSE(rig.screen.CursorVisible());
  EXPECT_TRUE(rig.h.pc.bios.CursorHidden());
  rig.screen.ShowCursor();
  EXPECT_EQ(rig.h.pc.bios.GetCursorShape(0).start, 6);
}

TEST(Screen, StartUpStepsSetColoursAndRecordTheCursorShape) {
  // Two different cursor start lines make sure that ShowCursor brings back the recorded shape and
  // not a fixed one.
  for (std::uint8_t start : {std::uint8_t{6}, std::uint8_t{11}}) {
    HeadlessPc h;
    h.pc.console.Start();
    h.pc.bios.SetCursorShape(start, 13);
    Screen screen(h.pc);
    // A different pair and some text are put in place first, so InitColours has to replace the one
    // and clear the other.
    screen.NormalColours() = {14, 1};
    h.pc.console.Write("xyz");
    screen.InitColours();
    EXPECT_EQ(screen.NormalColours().text, 15);
    EXPECT_EQ(screen.NormalColours().background, 0);
    EXPECT_EQ(screen.SavedColours().text, 15);
    EXPECT_EQ(screen.SavedColours().background, 0);
    EXPECT_EQ(h.Text(1, 1, 3), "   ");
    EXPECT_EQ(h.Attr(80, 25), 0x0F);
    screen.InitScreenToolkit();
    EXPECT_TRUE(screen.CursorVisible());
    screen.HideCursor();
    // Hiding overwrites the BIOS shape with 0x20 and 0, so the original has to be recorded before
    // the first HideCursor.
    EXPECT_EQ(h.pc.bios.GetCursorShape(0).start, 0x20);
    EXPECT_EQ(h.pc.bios.GetCursorShape(0).end, 0);
    screen.ShowCursor();
    EXPECT_EQ(h.pc.bios.GetCursorShape(0).start, start);
    EXPECT_EQ(h.pc.bios.GetCursorShape(0).end, 13);
  }
}

TEST(Screen, InverseWritingReturnsToTheNormalPair) {
  ConsoleRig rig;
  rig.screen.SetColours(14, 1, false);
  rig.h.pc.console.TextColor(2);
  rig.screen.WriteInverseAt(5, 3, "inv");
  EXPECT_EQ(rig.h.Attr(5, 3), 0x70);
  EXPECT_EQ(rig.h.Attr(7, 3), 0x70);
  EXPECT_EQ(rig.h.pc.console.Attribute(), 0x1E);
  EXPECT_EQ(rig.h.pc.console.CursorCol(), 8);
  // Unlike WriteInverseAt, this leaves the inverse attribute switched on; the stored normal pair
  // is not changed by it.
  rig.screen.SetInverseColours();
  EXPECT_EQ(rig.h.pc.console.Attribute(), 0x70);
  EXPECT_EQ(rig.screen.NormalColours().text, 14);
  // Monochrome: the inverse pair is the same, the coloured write is not coloured.
  ConsoleRig mono(MonoConfig(true));
  // Assigned directly, the pair escapes the repair that SetColours makes on a monochrome display,
  // so the write meets a normal colour that differs from the current 7.
  mono.screen.NormalColours() = {14, 1};
  mono.h.pc.console.TextColor(7);
  mono.screen.WriteColouredAt(1, 1, 12, "m");
  EXPECT_EQ(mono.h.Attr(1, 1), 0x07);
  EXPECT_FALSE(mono.screen.IsColourDisplay());
  EXPECT_TRUE(rig.screen.IsColourDisplay());
}

TEST(Screen, RemainingFrameAndBoxStyles) {
  ConsoleRig rig;
  rig.screen.DrawFrame(1, 1, 4, 4, FrameBlocks, "", "");
  EXPECT_EQ(rig.h.Text(1, 2, 4), "▌  ▐");
  rig.screen.DrawFrame(10, 1, 12, 3, FrameSquares, "", "");
  for (int row = 1; row <= 3; ++row) EXPECT_EQ(rig.h.Text(10, row, 3), row == 2 ? "■ ■" : "■■■");
  struct BoxCase {
    int style;
    const char* top;
    const char* middle;
    const char* bottom;
  };
  const BoxCase boxes[] = {
      {BoxDouble, "╔═╗", "║ ║", "╚═╝"}, {BoxSingle, "┌─┐", "│ │", "└─┘"}, {BoxMedium, "▒▒▒", "▒ ▒", "▒▒▒"},
      {BoxLight, "░░░", "░ ░", "░░░"},  {BoxDark, "▓▓▓", "▓ ▓", "▓▓▓"},
  };
  for (const BoxCase& b : boxes) {
    ConsoleRig r;
    r.screen.DrawBox(20, 5, 22, 7, b.style);
    EXPECT_EQ(r.h.Text(20, 5, 3), b.top) << b.style;
    EXPECT_EQ(r.h.Text(20, 6, 3), b.middle) << b.style;
    EXPECT_EQ(r.h.Text(20, 7, 3), b.bottom) << b.style;
  }
  rig.screen.DrawVerticalRun(40, 10, 3, '|');
  rig.screen.DrawVerticalRun(41, 10, 0, '|');
  rig.screen.DrawHorizontalRun(42, 10, 0, '-');
  EXPECT_EQ(rig.h.Text(40, 9, 3), "   ");
  for (int row = 10; row <= 12; ++row) EXPECT_EQ(rig.h.Text(40, row, 3), "|  ");
  EXPECT_EQ(rig.h.Text(40, 13, 1), " ");
}

TEST(Screen, WritingIsWindowRelativeCutTo79AndScrollsAtTheLastCell) {
  ConsoleRig rig;
  rig.screen.WriteAt(1, 1, std::string(79, 'a') + "bc");
  EXPECT_EQ(rig.h.Text(79, 1, 2), "a ");
  EXPECT_EQ(rig.h.Text(1, 2, 1), " ");
  rig.h.pc.console.Window(11, 11, 20, 12);
  rig.screen.WriteAt(2, 1, "w");
  EXPECT_EQ(rig.h.Text(12, 11, 1), "w");
  // After "w" the cursor stands in window column 3, which is screen column 13. Column 11 does not
  // exist in this ten-column window, so the cursor stays there and "z" follows "w".
  rig.screen.WriteAt(11, 1, "z");  // outside the window: written from the cursor
  EXPECT_EQ(rig.h.Text(13, 11, 1), "z");
  // A frame's corners come first, the bottom-right one last of them: in the
  // window's last cell it scrolls, and the edges are drawn over the moved rows.
  ConsoleRig frame;
  frame.h.pc.console.Window(1, 1, 5, 3);
  frame.screen.DrawFrame(1, 1, 5, 3, FrameSingle, "", "");
  // The scroll pushes the top corners out and moves the bottom ones to row 2, where the side lines
  // replace them. No corner is left.
  EXPECT_EQ(frame.h.Text(1, 1, 5), " ─── ");
  EXPECT_EQ(frame.h.Text(1, 2, 5), "│   │");
  EXPECT_EQ(frame.h.Text(1, 3, 5), " ─── ");
  // A box whose last character falls into the window's last cell scrolls it.
  rig.screen.DrawBox(1, 1, 10, 2, BoxSingle);
  // The 10 by 2 box fills the window still set on rig, screen columns 11 to 20 and rows 11 to 12.
  // The scroll lifts its bottom edge into the upper row and leaves the lower one blank.
  EXPECT_EQ(rig.h.Text(11, 11, 10), "└────────┘");
  EXPECT_EQ(rig.h.Text(11, 12, 10), std::string(10, ' '));
}

TEST(Screen, InRangeComparesSigned16Bit) {
  EXPECT_TRUE(Screen::InRange(1, 80, 80));
  EXPECT_FALSE(Screen::InRange(1, 80, 0));
  // Only the low 16 bits count: 65536 + 90 is compared as 90 and falls outside, 65536 + 5 as 5 and
  // falls inside.
  EXPECT_FALSE(Screen::InRange(1, 80, 65536 + 90));
  EXPECT_TRUE(Screen::InRange(1, 80, 65536 + 5));
}

}  // namespace
}  // namespace kdv
