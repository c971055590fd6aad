#include "console/text_entry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/cp437.h"
#include "support/field_rig.h"

namespace kdv {
namespace {

std::string Ask(FieldRig& rig) { return rig.entry.AskText(22, 17, 36, FieldType::Text, "[ Verzeichnis: ]", "WQZ7"); }

bool ConfirmationShown(const KeyWait& w) { return w.Text(30, 23, 19) == " Alles klar  (J/N)?"; }

TEST(TextEntry, WorkedLayout) {
  FieldRig rig;
  rig.screen.SetColours(14, 1, true);
  rig.Press(KeyEnter);
  rig.Type("j");
  EXPECT_EQ(Ask(rig), "WQZ7");
  ASSERT_EQ(rig.waits.size(), 2u);
  const KeyWait& editing = rig.waits[0];
  EXPECT_EQ(editing.Text(22, 17, 38), "┌─────────[ Verzeichnis: ]───────────┐");
  EXPECT_EQ(editing.Text(22, 18, 38), "│WQZ7                                │");
  EXPECT_EQ(editing.Text(22, 19, 38), "└────────────────────────────────────┘");
  EXPECT_EQ(editing.cells.Attr(22, 17), 0x0B);  // light cyan on black
  EXPECT_EQ(editing.cells.Attr(32, 17), 0x0F);  // the title in white
  EXPECT_EQ(editing.cells.Attr(22, 18), 0x0B);
  for (int c = 23; c <= 58; ++c) EXPECT_EQ(editing.cells.Attr(c, 18), 0x3F) << c;  // the field
  EXPECT_EQ(editing.cells.Attr(59, 18), 0x0B);
  EXPECT_EQ(editing.Text(32, 17, 16), "[ Verzeichnis: ]");
  EXPECT_EQ(editing.cursor_col, 27);
  EXPECT_EQ(editing.cursor_row, 18);
  // The confirmation below it.
  const KeyWait& asking = rig.waits[1];
  EXPECT_TRUE(ConfirmationShown(asking));
  EXPECT_EQ(asking.Text(27, 22, 1), "┌");
  EXPECT_EQ(asking.Text(52, 24, 1), "┘");
  EXPECT_EQ(asking.Text(22, 18, 38), "│WQZ7                                │");
}

TEST(TextEntry, EscFirstReturnsTheEmptyText) {
  FieldRig rig;
  rig.Press(KeyEsc);
  EXPECT_EQ(Ask(rig), "");
  EXPECT_EQ(rig.waits.size(), 1u);  // no confirmation asked
}

TEST(TextEntry, EnterThenNResumesWithTheEditedText) {
  FieldRig rig;
  rig.Press(KeyBackspace);
  rig.Type("8");
  rig.Press(KeyEnter);
  rig.Press(KeyEsc);  // ignored by the question
  rig.Type("n");
  rig.Type("9");
  rig.Press(KeyEnter);
  rig.Type("J");
  EXPECT_EQ(Ask(rig), "WQZ89");
  ASSERT_EQ(rig.waits.size(), 8u);
  EXPECT_TRUE(ConfirmationShown(rig.waits[3]));
  EXPECT_TRUE(ConfirmationShown(rig.waits[4]));
  // Editing again: the question is gone and the cursor is behind the text.
  const KeyWait& again = rig.waits[5];
  EXPECT_FALSE(ConfirmationShown(again));
  EXPECT_EQ(again.cells.Bytes(), rig.waits[2].cells.Bytes());
  EXPECT_EQ(again.cursor_col, 27);
}

TEST(TextEntry, AnEmptiedFieldIsConfirmedToo) {
  FieldRig rig;
  rig.Press(KeyCtrlY);
  rig.Press(KeyEnter);
  rig.Type("j");
  EXPECT_EQ(Ask(rig), "");
  EXPECT_TRUE(ConfirmationShown(rig.waits.back()));
}

TEST(TextEntry, OtherEndingKeysRestartTheEditorBehindTheText) {
  FieldRig rig;
  rig.Press(KeyHome);
  rig.Press(KeyUp);
  rig.Press(KeyF1);
  rig.Press(KeyAltX);
  rig.Press(KeyPgDn);
  rig.Type("X");
  rig.Press(KeyEnter);
  rig.Type("J");
  EXPECT_EQ(Ask(rig), "WQZ7X");
  EXPECT_EQ(rig.waits[1].cursor_col, 23);  // after Home
  EXPECT_EQ(rig.waits[2].cursor_col, 27);  // restarted behind the text
  EXPECT_EQ(rig.waits[2].cells.Bytes(), rig.waits[0].cells.Bytes());
}

TEST(TextEntry, ALongTitleWidensTheBox) {
  FieldRig rig;
  rig.Press(KeyEsc);
  rig.entry.AskText(5, 5, 4, FieldType::Text, "[ Langer Titel ]", "ab");
  const KeyWait& w = rig.waits[0];
  // Title length plus 2 columns. The frame keeps a title only when it is at
  // least two shorter than the frame's span, so this one is left out.
  EXPECT_EQ(w.Text(5, 5, 18), "┌────────────────┐");
  EXPECT_EQ(w.Text(5, 6, 18), "│ab              │");
  EXPECT_EQ(w.Text(5, 7, 18), "└────────────────┘");
  EXPECT_EQ(w.cells.Attr(6, 6), 0x3F);
  EXPECT_EQ(w.cells.Attr(9, 6), 0x3F);
  EXPECT_EQ(w.cells.Attr(10, 6), 0x0B);  // the field ends before the inside does
}

TEST(TextEntry, ATitleShorterThanTheFieldIsDrawn) {
  FieldRig rig;
  rig.Press(KeyEsc);
  rig.entry.AskText(5, 5, 10, FieldType::Text, "[ Name ]", "");
  EXPECT_EQ(rig.waits[0].Text(5, 5, 12), "┌[ Name ]──┐");
}

TEST(TextEntry, ScreenWindowCursorAndColoursAreRestored) {
  for (bool confirm : {false, true}) {
    FieldRig rig;
    rig.screen.SetColours(14, 1, true);
    rig.screen.WriteAt(1, 18, std::string(80, '*'));
    rig.windows.SetWindow(10, 5, 60, 20);
    rig.pc.console.GotoXY(3, 4);
    rig.pc.console.TextColor(4);
    rig.screen.HideCursor();
    const ScreenImage before = rig.Snapshot();
    if (confirm) {
      rig.Press(KeyEnter);
      rig.Type("J");
    } else {
      rig.Press(KeyEsc);
    }
    Ask(rig);
    EXPECT_EQ(rig.Snapshot(), before) << confirm;
    const WindowRect w = rig.windows.CurrentWindow();
    EXPECT_EQ(w.x1, 10);
    EXPECT_EQ(w.y1, 5);
    EXPECT_EQ(w.x2, 60);
    EXPECT_EQ(w.y2, 20);
    EXPECT_EQ(rig.pc.console.CursorCol(), 12);
    EXPECT_EQ(rig.pc.console.CursorRow(), 8);
    EXPECT_EQ(rig.pc.console.Attribute(), 0x1E);
    EXPECT_EQ(rig.windows.Depth(), 0);
    EXPECT_EQ(rig.pc.runtime.HeapUsed(), 0u);
    EXPECT_FALSE(rig.screen.CursorVisible());  // the dialog does not touch it
  }
}

}  // namespace
}  // namespace kdv
