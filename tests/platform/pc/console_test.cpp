/*
 * Runs the console on a headless PC and reads the results back from its screen cells, cursor,
 * clock, speaker and count of presented frames. Positions start at 1; WhereX and WhereY are
 * relative to the window, while h.Text, CursorCol and CursorRow use the whole screen. The code
 * page and Runtime tests need no such PC. A program end arrives as a ProgramExit exception, so a
 * test can check its exit code and carry on.
 */
#include <gtest/gtest.h>

#include "platform/base/cp437.h"
#include "platform/headless/headless.h"

namespace kdv {
namespace {

TEST(Cp437, LiteralsConvertAtCompileTime) {
  constexpr auto text = "Gültige ╔═╗ äöüß"_cp;
  // The literal has 16 characters but more UTF-8 bytes, so a size of 16 shows one byte per
  // character. The static_assert compiles only if the conversion is a constant expression.
  static_assert(text.size == 16);
  EXPECT_EQ(static_cast<unsigned char>(text.bytes[1]), 129);
  EXPECT_EQ(static_cast<unsigned char>(text.bytes[8]), 201);
  EXPECT_EQ(static_cast<unsigned char>(text.bytes[15]), 225);
  EXPECT_EQ(Cp437ToUtf8(text), "Gültige ╔═╗ äöüß");
}

TEST(Console, WritesWrapAndScrollAtTheWindowsLastCell) {
  HeadlessPc h;
  auto& con = h.pc.console;
  // Columns 10 to 14 and rows 5 to 6 make 10 cells. `FGHIJ` fills the second row, and the scroll
  // moves it to the first.
  con.Window(10, 5, 14, 6);
  con.Write("ABCDEFGHIJ");
  // The tenth character went into the last cell and scrolled the window up.
  EXPECT_EQ(h.Text(10, 5, 5), "FGHIJ");
  EXPECT_EQ(h.Text(10, 6, 5), "     ");
  EXPECT_EQ(con.WhereX(), 1);
  EXPECT_EQ(con.WhereY(), 2);
}

TEST(Console, ControlCharactersAndInvalidPositions) {
  HeadlessPc h;
  auto& con = h.pc.console;
  con.Write("AB\bC\r\nD");
  EXPECT_EQ(h.Text(1, 1, 2), "AC");
  EXPECT_EQ(h.Text(1, 2, 1), "D");
  con.GotoXY(81, 1);  // ignored
  EXPECT_EQ(con.WhereX(), 2);
  con.Window(10, 5, 9, 20);  // ignored
  EXPECT_EQ(con.WindowLeft(), 1);
}

TEST(Console, InsertAndDeleteLineWithinTheWindow) {
  HeadlessPc h;
  auto& con = h.pc.console;
  con.Window(1, 1, 3, 3);
  // Eight characters for nine cells: a ninth would fill the last cell and scroll `aaa` away before
  // DelLine is tested.
  con.Write("aaabbbcc");
  con.GotoXY(1, 1);
  con.DelLine();
  EXPECT_EQ(h.Text(1, 1, 3), "bbb");
  EXPECT_EQ(h.Text(1, 2, 3), "cc ");
  EXPECT_EQ(h.Text(1, 3, 3), "   ");
  con.InsLine();
  EXPECT_EQ(h.Text(1, 1, 3), "   ");
  EXPECT_EQ(h.Text(1, 2, 3), "bbb");
}

TEST(Console, AttributeBitsAndRawExtendedKeys) {
  HeadlessPc h;
  auto& con = h.pc.console;
  con.TextBackground(1);
  con.TextColor(14);
  EXPECT_EQ(con.Attribute(), 0x1E);
  con.TextColor(16 + 2);
  // 18 is colour 2 plus 16 for blinking, which moves to bit 7: 0x80 + background 0x10 + 2 = 0x92.
  EXPECT_EQ(con.Attribute(), 0x92);
  h.keys.Extended(59);
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_EQ(con.ReadKey(), 59);
  h.keys.Break();
  try {
    con.ReadKey();
    FAIL() << "Ctrl-Break must end the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 255);
  }
  EXPECT_THROW(con.ReadKey(), KeyScriptExhausted);
}

TEST(Console, QueuedKeysAreShownOnceTheyAreUsedUp) {
  HeadlessPc h;
  auto& con = h.pc.console;
  h.keys.SetTypeAhead(true);
  h.keys.Type("abc");
  for (int i = 0; i < 3; ++i) con.Write(std::string(1, static_cast<char>(con.ReadKey())));
  // No frame is shown while typed-ahead keys remain, even though each one was drawn; the last read
  // still found a key.
  EXPECT_EQ(h.display.presents(), 0);
  con.Delay(10);  // a delay still shows what was drawn
  EXPECT_EQ(h.display.presents(), 1);
  EXPECT_EQ(h.clock.NowMs(), 10u);
  h.keys.Extended(80);
  EXPECT_EQ(con.ReadKey(), 0);
  EXPECT_EQ(con.ReadKey(), 80);
  con.Write("d");
  EXPECT_EQ(h.display.presents(), 1);
  // Waiting with nothing queued shows the frame.
  EXPECT_THROW(con.ReadKey(), KeyScriptExhausted);
  EXPECT_EQ(h.display.presents(), 2);
  EXPECT_EQ(h.display.cells().Char(4, 1), 'd');
}

TEST(Console, StartSwitchesNonTextModesAndNotesTheAttributeUnderTheCursor) {
  struct Case {
    std::uint8_t mode, want_mode;
  };
  // Modes 0, 2, 3 and 7 are kept, the others become 3. The noted attribute must be the same either
  // way.
  for (const Case c : {Case{0, 0}, Case{2, 2}, Case{3, 3}, Case{7, 7}, Case{4, 3}, Case{6, 3}, Case{0x13, 3}}) {
    HeadlessPc h;
    h.pc.bios.SetVideoMode(c.mode);
    h.pc.video.Attr(1, 1) = 0x9E;  // blinking yellow on blue under the cursor
    h.pc.console.Start();
    EXPECT_EQ(h.pc.bios.GetVideoMode().mode, c.want_mode) << int(c.mode);
    EXPECT_EQ(h.pc.console.NormalAttribute(), 0x1E) << "blink bit cleared";
    EXPECT_EQ(h.pc.console.Attribute(), 0x1E);
    EXPECT_EQ(h.pc.console.WindowLeft(), 1);
    EXPECT_EQ(h.pc.console.WindowBottom(), 25);
  }
}

TEST(Console, ClearingAndNormalVideo) {
  HeadlessPc h;
  auto& con = h.pc.console;
  con.Start();
  con.Write(std::string(80 * 3, 'x'));
  con.Window(5, 2, 10, 3);
  con.TextBackground(9);  // only the low three bits count: blue
  con.TextColor(14);
  EXPECT_EQ(con.Attribute(), 0x1E);
  // Column 3, row 2 of the window is screen column 7, row 3. ClrEol blanks columns 7 to 10 and
  // stops at the window's edge, so the `x` in column 11 stays.
  con.GotoXY(3, 2);
  con.ClrEol();
  EXPECT_EQ(h.Text(5, 3, 7), "xx    x");
  EXPECT_EQ(h.Attr(7, 3), 0x1E);
  EXPECT_EQ(h.Attr(6, 3), 0x07);
  con.ClrScr();
  EXPECT_EQ(h.Text(4, 2, 8), "x      x");
  EXPECT_EQ(h.Text(4, 3, 8), "x      x");
  EXPECT_EQ(h.Attr(5, 2), 0x1E);
  EXPECT_EQ(con.CursorCol(), 5);
  EXPECT_EQ(con.CursorRow(), 2);
  con.NormVideo();
  EXPECT_EQ(con.Attribute(), 0x07);
}

TEST(Console, BellSoundsAndCtrlBreakWritesCaretC) {
  HeadlessPc h;
  auto& con = h.pc.console;
  con.Write("A\aB\t");
  EXPECT_EQ(h.Text(1, 1, 2), "AB");
  EXPECT_EQ(h.Char(3, 1), 9) << "a tab is a glyph, not expanded";
  EXPECT_EQ(con.WhereX(), 4);
  EXPECT_EQ(h.speaker.tones().size(), 1u);
  h.keys.Break();
  h.keys.Char('x');
  h.keys.Char('y');
  con.GotoXY(1, 3);
  // The break is reported ahead of `x` and `y`, which are dropped with it.
  EXPECT_THROW(con.ReadKey(), ProgramExit);
  EXPECT_EQ(h.Text(1, 3, 3), "^C ");
  EXPECT_EQ(con.CursorRow(), 4);
  EXPECT_EQ(con.CursorCol(), 1);
  EXPECT_EQ(h.keys.pending(), 0u) << "the keyboard buffer is emptied";
}

TEST(Runtime, HeapLimitAndOverflowStop) {
  Runtime rt(10000);
  auto a = rt.Allocate(4000);
  auto b = rt.Allocate(4000);
  EXPECT_EQ(rt.LargestFreeBlock(), 2000u);
  b.Release();
  EXPECT_EQ(rt.LargestFreeBlock(), 6000u);
  try {
    // a still holds 4000 of the 10000 bytes, so 6000 are free and 7000 cannot fit.
    rt.Allocate(7000);
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 203);
  }
}

TEST(Runtime, ErrorStopAndTheAutomaticIoCheck) {
  Runtime rt;
  try {
    rt.ErrorStop(152, "Drucken");
    FAIL();
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 152);
    EXPECT_NE(e.report.find("152"), std::string::npos);
    EXPECT_NE(e.report.find("Drucken"), std::string::npos);
    EXPECT_EQ(e.report.find('\n'), std::string::npos) << "one line";
  }
  // Suspended, the result is kept for the caller, read once.
  rt.SuspendIoCheck();
  rt.SetIoResult(2, "Datei");
  EXPECT_EQ(rt.TakeIoResult(), 2);
  EXPECT_EQ(rt.TakeIoResult(), 0);
  rt.ResumeIoCheck();
  // Outside the try block on purpose: with the check active again, a result of 0 must not throw.
  rt.SetIoResult(0, "Datei");
  try {
    rt.SetIoResult(101, "Schreiben");
    FAIL() << "a failed operation under the automatic check ends the program";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.code, 101);
  }
}

}  // namespace
}  // namespace kdv
