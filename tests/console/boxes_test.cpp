/*
 * Checks the error, message and yes/no boxes: their geometry, colours, accepted keys, beep and the
 * state they leave behind. A box call returns only after it has read a closing key, so each test
 * queues its keys first. The layout is then read from the last displayed frame, because the live
 * screen may already have been restored. What must survive a box, such as the window and the
 * cursor, is read from the console itself.
 */
#include <gtest/gtest.h>

#include "platform/base/cp437.h"
#include "support/console_rig.h"

namespace kdv {
namespace {

// Runs a box and captures the frame shown while it waited for its key.
struct Shown {
  // Held by value, so the captured frame stays the same when a later box displays new ones.
  VideoBuffer cells;
  std::string Text(int col, int row, int n) const { return CellText(cells, col, row, n); }
};

TEST(Boxes, ErrorBoxWidths) {
  struct Case {
    int length, left, right;
  };
  // The box is centred on column 40 and reaches (length + 5) / 2 columns to each side, rounded
  // down, but at least 9. Length 16 gives 10, so 30 to 50; length 17 gives 11, so 29 to 51; length
  // 5 falls back to 31 to 49.
  const Case cases[] = {{5, 31, 49},  {13, 31, 49}, {14, 31, 49}, {15, 30, 50},
                        {16, 30, 50}, {17, 29, 51}, {18, 29, 51}, {70, 3, 77}};
  for (const auto& c : cases) {
    ConsoleRig rig;
    rig.Press(KeyEsc);
    rig.boxes.ShowError(std::string(c.length, 'e'));
    Shown s{rig.h.display.cells()};
    const std::string top = s.Text(c.left, 23, c.right - c.left + 1);
    // The corner character takes three bytes in UTF-8, so substr(0, 3) cuts out exactly one cell.
    EXPECT_EQ(top.substr(0, 3), "┌") << c.length;
    EXPECT_EQ(s.Text(c.right, 23, 1), "┐") << c.length;
    EXPECT_EQ(s.Text(34, 23, 13), "*  Fehler!  *") << c.length;
    // The label keeps its place for every length. It covers columns 29 to 50 and so sticks out of
    // the smallest box on both sides.
    EXPECT_EQ(s.Text(29, 25, 22), "*  Zurück mit [Esc]  *") << c.length;
    const int text_col = Screen::CentredColumn(c.left + 1, c.right - 1, c.length);
    EXPECT_EQ(s.Text(text_col, 24, c.length), std::string(c.length, 'e')) << c.length;
  }
}

TEST(Boxes, ErrorBoxColoursFollowTheNormalPair) {
  ConsoleRig rig;
  rig.screen.SetColours(14, 1, true);
  rig.Press({KeyEnter, 'J', 'n', KeyF2, KeyEsc});
  rig.boxes.ShowError("kaputt");
  EXPECT_EQ(rig.script().pending(), 0u) << "only Esc closes the box";
  const VideoBuffer& shown = rig.h.display.cells();
  EXPECT_EQ(shown.Attr(31, 23), 0x3F);  // frame white on cyan
  EXPECT_EQ(shown.Attr(35, 23), 0x3F);  // title
  EXPECT_EQ(shown.Attr(30, 25), 0x3E);  // label yellow on cyan
  EXPECT_EQ(shown.Attr(37, 24), 0x3E);  // message
  // Without SetColours the message is white like the frame, so the yellow above comes from the
  // normal pair.
  ConsoleRig plain;
  plain.Press(KeyEsc);
  plain.boxes.ShowError("kaputt");
  EXPECT_EQ(plain.h.display.cells().Attr(37, 24), 0x3F);
}

TEST(Boxes, MessageBoxLayoutAndRestoration) {
  ConsoleRig rig;
  rig.screen.SetColours(14, 1, true);
  rig.windows.SetWindow(5, 5, 70, 20);
  // WhereX and WhereY count from the window's corner, while the box position is absolute. Both
  // must be right again after the box.
  rig.h.pc.console.GotoXY(7, 3);
  const ScreenImage before = rig.Snapshot();
  rig.Press({KeyEnter, 'J', 'N', KeyF1, KeyEsc});
  rig.boxes.ShowMessage(10, 5, "* Achtung *", std::string(40, 'm'));
  Shown s{rig.h.display.cells()};
  EXPECT_EQ(s.Text(10, 5, 1), "┌");
  // The right edge is left + text length + 6, here 10 + 40 + 6 = 56, and the text starts at left +
  // 3.
  EXPECT_EQ(s.Text(56, 7, 1), "┘");
  EXPECT_EQ(s.Text(13, 6, 40), std::string(40, 'm'));
  EXPECT_EQ(s.Text(22, 7, 22), "*  Zurück mit [Esc]  *");
  EXPECT_EQ(rig.script().pending(), 0u);
  EXPECT_EQ(rig.Snapshot(), before);
  EXPECT_EQ(rig.windows.CurrentWindow().x1, 5);
  EXPECT_EQ(rig.h.pc.console.WhereX(), 7);
  EXPECT_EQ(rig.h.pc.console.WhereY(), 3);
  EXPECT_TRUE(rig.screen.CursorVisible());
  EXPECT_EQ(rig.h.pc.console.Attribute(), 0x1E);
  EXPECT_EQ(rig.h.speaker.CountTones(500), 1);
}

TEST(Boxes, MessageWithoutTitleIsWhiteOnCyanAndLabelOverhangs) {
  ConsoleRig rig;
  rig.screen.SetColours(14, 1, true);
  rig.Press(KeyEsc);
  rig.boxes.ShowMessage(20, 10, "", "kurz");
  Shown s{rig.h.display.cells()};
  // Box (20,10)-(30,12); the 22-character label is centred over 21..29 and overhangs.
  EXPECT_EQ(s.Text(14, 12, 22), "*  Zurück mit [Esc]  *");
  EXPECT_EQ(rig.h.display.cells().Attr(24, 11), 0x3F);
}

TEST(Boxes, AskYesNoAcceptsOnlyJAndN) {
  ConsoleRig rig;
  // The cursor is hidden beforehand to show that the box restores the earlier state and does not
  // simply switch it on.
  rig.screen.HideCursor();
  rig.Press({KeyEsc, KeyEnter, 'x', 'j'});
  EXPECT_TRUE(rig.boxes.AskYesNo(27, 22, "", " Alles klar "));
  Shown s{rig.h.display.cells()};
  EXPECT_EQ(s.Text(30, 23, 19), " Alles klar  (J/N)?");
  // The added question suffix counts towards the width: 27 + 19 + 6 = 52.
  EXPECT_EQ(s.Text(52, 24, 1), "┘");
  EXPECT_FALSE(rig.screen.CursorVisible());
  rig.Press('n');
  EXPECT_FALSE(rig.boxes.AskYesNo(27, 22, "", "Frage"));
}

// While the error box waits its cursor is hidden and its inner row blank
// but for the message; it beeps once; the yes/no box beeps once too.
TEST(Boxes, ErrorBoxHidesTheCursorBlanksItsRowAndBeeps) {
  ConsoleRig rig;
  // Filling the row with x makes any cell that the box fails to blank visible.
  for (int col = 1; col <= 80; ++col) rig.h.pc.video.Char(col, 24) = 'x';
  rig.screen.ShowCursor();
  rig.Press(KeyEsc);
  rig.boxes.ShowError("kaputt");
  EXPECT_FALSE(rig.h.display.last().cursor_visible);
  Shown s{rig.h.display.cells()};
  const int text_col = Screen::CentredColumn(32, 48, 6);
  EXPECT_EQ(s.Text(32, 24, text_col - 32), std::string(static_cast<std::size_t>(text_col - 32), ' '));
  EXPECT_EQ(s.Text(text_col, 24, 6), "kaputt");
  // The rest of the inner row runs from text_col + 6 to column 48, which is 48 - text_col - 5
  // cells.
  EXPECT_EQ(s.Text(text_col + 6, 24, 48 - text_col - 5), std::string(static_cast<std::size_t>(48 - text_col - 5), ' '));
  EXPECT_EQ(s.Text(30, 24, 1), "x");  // outside the box nothing changed
  EXPECT_EQ(rig.h.speaker.tones().size(), 1u);
  EXPECT_TRUE(rig.screen.CursorVisible());  // restored after the box

  // A new rig starts with no recorded tones, so the error box's beep is not counted here.
  ConsoleRig ask;
  ask.Press('j');
  EXPECT_TRUE(ask.boxes.AskYesNo(27, 22, "", "Frage"));
  EXPECT_EQ(ask.h.speaker.CountTones(BeepFrequency), 1);
  EXPECT_FALSE(ask.h.display.last().cursor_visible);
}

}  // namespace
}  // namespace kdv
