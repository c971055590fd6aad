/*
 * Drives the field editor with scripted keys and checks the returned text, the key that ended the
 * edit, the beeps and the screen. The keys are queued in a FieldRig first, because one EditField
 * call consumes them until the edit ends. The rig records screen and cursor at each wait for a
 * key, so waits[n] shows what the first n keys left behind. Keys still pending afterwards were
 * never read, which tells where an edit stopped. A refused text beeps and keeps the edit open, so
 * such scripts go on with a valid text.
 */
#include "fieldinput/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/cp437.h"
#include "support/field_rig.h"

namespace kdv {
namespace {

// The field used by most tests: label column 10, row 5, no label, so the
// field starts in column 11.
constexpr int kCol = 11;
constexpr int kRow = 5;

struct Edit {
  std::string text;
  KeyCode exit_key = KeyNone;
};

// Queue the keys before calling, including one that ends the edit unless filling the field does
// so.
Edit EditAt(FieldRig& rig, std::uint8_t width, FieldType type, std::string_view default_text, bool keep_on_full = true,
            bool highlight = false, bool cursor_at_start = false) {
  Edit e;
  // EditField takes the flags in another order than EditAt: cursor at start, highlight, keep on
  // full. All three are bool, so a swap would compile without notice.
  e.text = rig.editor.EditField(10, kRow, width, type, cursor_at_start, highlight, keep_on_full, "", default_text, "",
                                e.exit_key);
  return e;
}

std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

struct KeyCase {
  std::string before;
  int cursor;  // where the cursor is put with Home and Right before the key
  KeyCode key;
  std::string after;
  // Counted from 0 at the field's first cell: 3 means screen column 14, just behind ABC.
  int cursor_after;
  // Counts the whole script, so cursor must not exceed the length of before: one Right too many
  // would beep as well.
  int beeps;
};

// Characters overwrite, while Ins opens a gap: "ABC" at 1 becomes "A BC". Ctrl+T cuts from the
// cursor to the end. A full field ignores Ins and further characters silently; only Left and Right
// beep at their limits.
TEST(FieldEditor, KeyTable) {
  const KeyCase cases[] = {
      {"ABC", 1, KeyHome, "ABC", 0, 0},
      {"ABC", 1, KeyEnd, "ABC", 3, 0},
      {"ABC", 1, KeyLeft, "ABC", 0, 0},
      {"ABC", 0, KeyLeft, "ABC", 0, 1},
      {"ABC", 1, KeyRight, "ABC", 2, 0},
      {"ABC", 3, KeyRight, "ABC", 3, 1},
      {"ABC", 1, KeyDel, "AC", 1, 0},
      {"ABC", 3, KeyDel, "ABC", 3, 0},
      {"ABC", 1, KeyIns, "A BC", 1, 0},
      {"ABCDE", 1, KeyIns, "ABCDE", 1, 0},
      {"ABC", 3, KeyBackspace, "AB", 2, 0},
      {"ABC", 1, KeyBackspace, "BC", 0, 0},
      {"ABC", 0, KeyBackspace, "ABC", 0, 0},
      {"ABC", 1, KeyCtrlT, "A", 1, 0},
      {"ABC", 0, KeyCtrlT, "", 0, 0},
      {"ABC", 2, KeyCtrlY, "", 0, 0},
      {"ABC", 0, 'x', "xBC", 1, 0},
      {"ABC", 3, 'x', "ABCx", 4, 0},
      {"ABCDE", 5, 'x', "ABCDE", 5, 0},
      {"ABCDE", 4, 'x', "ABCDx", 5, 0},
      {"AB", 2, KeyTab, "AB\t", 3, 0},
      {"AB", 2, 225, "AB\xE1", 3, 0},  // ß is a character, not a key
      {"AB", 2, 132, "AB\x84", 3, 0},
      {"AB", 2, 251, "AB\xFB", 3, 0},
      {"AB", 2, 156, "AB\x9C", 3, 0},
      {"AB", 0, 26,
       "\x1A"
       "B",
       1, 0},
  };
  for (const auto& c : cases) {
    FieldRig rig;
    // Without cursor_at_start the edit begins behind the default text, so Home is needed before
    // counting to the right.
    rig.Press(KeyHome);
    for (int i = 0; i < c.cursor; ++i) rig.Press(KeyRight);
    rig.Press(c.key);
    rig.Press(KeyEnter);
    const Edit e = EditAt(rig, 5, FieldType::Text, c.before);
    const std::string what = "'" + c.before + "' at " + std::to_string(c.cursor) + " key " + std::to_string(c.key);
    EXPECT_EQ(e.text, c.after) << what;
    EXPECT_EQ(e.exit_key, KeyEnter) << what;
    EXPECT_EQ(rig.Beeps(), c.beeps) << what;
    // The last wait is the one Enter answers, so it shows cursor and cells as the tested key left
    // them.
    const KeyWait& at_enter = rig.waits.back();
    EXPECT_EQ(at_enter.cursor_col, kCol + c.cursor_after) << what;
    EXPECT_EQ(at_enter.cursor_row, kRow) << what;
    // Tab and code 26 are judged by the returned text and the cursor alone, not by the glyphs in
    // the cells.
    if (c.after.find_first_of("\t\x1A") == std::string::npos) {
      EXPECT_EQ(at_enter.Text(kCol, kRow, 5), Cp437ToUtf8(Padded(c.after, 5))) << what;
    }
  }
}

TEST(FieldEditor, EveryKeyCodeEitherEndsTheEditOrIsEntered) {
  const std::vector<int> not_entered = {8, 13, 20, 25, 157, 158, 159, 162, 163, 171, 173, 194};
  for (int code = 0; code <= 255; ++code) {
    if (code == 27 || code == KeyAltH) continue;  // Esc arrives as KeyEsc; Alt+H is the help
    FieldRig rig;
    PushKey(rig.script, static_cast<KeyCode>(code));
    rig.Press(KeyEnter);
    const Edit e = EditAt(rig, 10, FieldType::Text, "ab");
    const bool editing_key = std::find(not_entered.begin(), not_entered.end(), code) != not_entered.end();
    // Codes 157 to 250 end the edit, except 225 and the listed editing keys. So 156 and 251 are
    // entered as characters, while 160 ends the edit.
    const bool ends = code == 13 || (code >= 157 && code <= 250 && code != 225 && !editing_key);
    if (ends) {
      EXPECT_EQ(e.exit_key, code) << code;
      EXPECT_EQ(e.text, "ab") << code;
      EXPECT_EQ(rig.script.pending(), 1u) << code;  // the Enter after it is never read
    } else if (!editing_key) {
      // Appending a single char keeps code 0 as a third character; appending it as a C string
      // would lose it.
      EXPECT_EQ(e.text, std::string("ab") + static_cast<char>(code)) << code;
      EXPECT_EQ(e.exit_key, KeyEnter) << code;
    }
  }
}

TEST(FieldEditor, KeepOnFull) {
  {
    FieldRig rig;
    rig.Type("abcde");
    // With keep_on_full off, the fifth character ends the edit and Enter is reported, although the
    // script holds no Enter.
    const Edit e = EditAt(rig, 5, FieldType::Text, "", false);
    EXPECT_EQ(e.text, "abcde");
    EXPECT_EQ(e.exit_key, KeyEnter);
    EXPECT_EQ(rig.script.pending(), 0u);
  }
  {
    FieldRig rig;
    rig.Type("abcdef");
    rig.Press(KeyEnter);
    const Edit e = EditAt(rig, 5, FieldType::Text, "", true);
    EXPECT_EQ(e.text, "abcde");
    EXPECT_EQ(rig.Beeps(), 0);  // the sixth character is ignored silently
  }
  {
    // Overwriting the last character of a full field does not end the edit.
    FieldRig rig;
    rig.Press(KeyLeft);
    rig.Type("x");
    rig.Press(KeyEnter);
    const Edit e = EditAt(rig, 5, FieldType::Text, "abcde", false);
    EXPECT_EQ(e.text, "abcdx");
    // Had the x ended the edit, the Enter would still be queued and the count would be 1.
    EXPECT_EQ(rig.script.pending(), 0u);
  }
}

TEST(FieldEditor, CursorAtStartOverwritesFromTheFirstPosition) {
  FieldRig rig;
  rig.Type("x");
  rig.Press(KeyEnter);
  // The cursor starts in column 11 instead of 14, behind ABC; the x replaces the A and moves it to
  // 12.
  const Edit e = EditAt(rig, 5, FieldType::Text, "ABC", true, false, true);
  EXPECT_EQ(e.text, "xBC");
  EXPECT_EQ(rig.waits.front().cursor_col, kCol);
  EXPECT_EQ(rig.waits.back().cursor_col, kCol + 1);
}

struct CheckCase {
  FieldType type;
  std::string text;
  bool accepted;
  std::string result;  // when accepted
};

// Dates and times are read by position, with a blank accepted for a leading or missing digit: "1
// .2 .2099" becomes 01.02.2099, but "1.2.2099" is refused. Integers and reals are checked and
// returned as typed, with their blanks and comma.
TEST(FieldEditor, ChecksWhenTheFieldIsLeft) {
  const CheckCase cases[] = {
      {FieldType::Date, "31.02.2099", true, "31.02.2099"},
      {FieldType::Date, "1.2.2099", false, ""},
      {FieldType::Date, "01-02-2099", true, "01.02.2099"},
      {FieldType::Date, "01/02/2099", true, "01.02.2099"},
      {FieldType::Date, "1 .2 .2099", true, "01.02.2099"},
      {FieldType::Date, "01.01.1899", false, ""},
      {FieldType::Date, "01.01.2100", false, ""},
      {FieldType::Date, "32.01.2000", false, ""},
      {FieldType::Date, "00.00.0000", false, ""},
      {FieldType::Date, "", false, ""},
      {FieldType::Time, "7:5:3", false, ""},
      {FieldType::Time, " 7: 5: 3", true, "07:05:03"},
      {FieldType::Time, "23:59:59", true, "23:59:59"},
      {FieldType::Time, "24:00:00", false, ""},
      {FieldType::Time, "00:00:00", false, ""},
      {FieldType::Time, "12:30", false, ""},
      {FieldType::Time, "12:60:00", false, ""},
      {FieldType::Time, "", false, ""},
      {FieldType::Integer, "12,5", false, ""},
      {FieldType::Integer, "1.0", false, ""},
      {FieldType::Integer, "32767", true, "32767"},
      {FieldType::Integer, "-32768", true, "-32768"},
      {FieldType::Integer, "32768", false, ""},
      {FieldType::Integer, " 1 2", true, " 1 2"},  // checked, not changed
      {FieldType::Integer, "", false, ""},
      {FieldType::Real, "12,5", true, "12,5"},
      {FieldType::Real, "1E3", true, "1E3"},
      {FieldType::Real, "1,2,3", false, ""},
      {FieldType::Real, "", false, ""},
      {FieldType::YesNo, "j", true, "J"},
      {FieldType::YesNo, "N", true, "N"},
      {FieldType::YesNo, "x", false, ""},
      {FieldType::YesNo, "", false, ""},
      {FieldType::Text, "", true, ""},
      {static_cast<FieldType>(9), "", true, ""},
  };
  for (const auto& c : cases) {
    FieldRig rig;
    // Enter leaves the field; if refused, a valid text is typed afresh.
    rig.Press(KeyEnter);
    // An accepted text ends the edit at the first Enter and leaves these keys unread. After a
    // refusal the old text is still in the field, so it must be emptied before the valid one is
    // typed.
    rig.Press(KeyCtrlY);
    const std::string valid = c.type == FieldType::Date      ? "01.01.2000"
                              : c.type == FieldType::Time    ? "01:02:03"
                              : c.type == FieldType::YesNo   ? "J"
                              : c.type == FieldType::Integer ? "7"
                                                             : "7";
    rig.Type(valid);
    rig.Press(KeyEnter);
    const Edit e = EditAt(rig, 12, c.type, c.text);
    const std::string what = std::to_string(static_cast<int>(c.type)) + " '" + c.text + "'";
    EXPECT_EQ(e.text, c.accepted ? c.result : (c.type == FieldType::Date ? "01.01.2000" : valid)) << what;
    EXPECT_EQ(rig.Beeps(), c.accepted ? 0 : 1) << what;
  }
}

TEST(FieldEditor, TypesFixTheirWidths) {
  struct Case {
    FieldType type;
    std::size_t width;
    std::string valid;
  } cases[] = {{FieldType::Date, 10, "01.01.2000"},
               {FieldType::Time, 8, "01:02:03"},
               {FieldType::YesNo, 1, "J"},
               {FieldType::Text, 3, ""}};
  for (const auto& c : cases) {
    FieldRig rig;
    rig.Type("11111111111111");
    // The Text case ends here. The other types refuse the row of ones and need the valid text to
    // get out.
    rig.Press(KeyEsc);
    rig.Press(KeyCtrlY);
    rig.Type(c.valid);
    rig.Press(KeyEsc);
    EditAt(rig, 3, c.type, "");
    // waits[14] is the wait after all fourteen ones. Width 3 was asked for, yet a date holds 10 of
    // them, a time 8 and yes/no 1; only Text keeps the 3. Comparing 12 cells also shows that
    // nothing was written behind the field.
    EXPECT_EQ(rig.waits[14].Text(kCol, kRow, 12), Padded(std::string(c.width, '1'), 12)) << c.width;
  }
}

// Esc does not bypass the check: the empty integer is refused with a beep, and the second Esc
// returns the 5 along with KeyEsc.
TEST(FieldEditor, EscLeadsToTheCheckToo) {
  FieldRig rig;
  rig.Press(KeyEsc);
  rig.Type("5");
  rig.Press(KeyEsc);
  const Edit e = EditAt(rig, 6, FieldType::Integer, "");
  EXPECT_EQ(e.text, "5");
  EXPECT_EQ(e.exit_key, KeyEsc);
  EXPECT_EQ(rig.Beeps(), 1);
}

TEST(FieldEditor, AnyEndingKeyIsRefusedLikeEnter) {
  FieldRig rig;
  rig.Press(KeyF1);
  rig.Press(KeyCtrlY);
  rig.Type("5");
  rig.Press(KeyPgDn);
  const Edit e = EditAt(rig, 6, FieldType::Integer, "x");
  // The key reported is the one that left with an accepted text, not the refused F1.
  EXPECT_EQ(e.exit_key, KeyPgDn);
  EXPECT_EQ(e.text, "5");
  EXPECT_EQ(rig.Beeps(), 1);
}

TEST(FieldEditor, YesNoQuirk) {
  {
    FieldRig rig;
    rig.Type("j");
    const Edit e = EditAt(rig, 1, FieldType::YesNo, "", false);
    EXPECT_EQ(e.text, "J");
    EXPECT_EQ(e.exit_key, KeyEnter);
  }
  {
    // x ends the edit, is refused and upper-cased in the text while the
    // screen still shows x; the full field ignores y; Backspace makes room.
    FieldRig rig;
    rig.Type("xy");
    rig.Press(KeyBackspace);
    rig.Type("n");
    const Edit e = EditAt(rig, 1, FieldType::YesNo, "", false, true);
    EXPECT_EQ(e.text, "N");
    EXPECT_EQ(rig.Beeps(), 1);
    ASSERT_GE(rig.waits.size(), 3u);
    // waits[1] is taken before the y and waits[2] before Backspace; the same picture in both shows
    // that y was not entered.
    EXPECT_EQ(rig.waits[1].Text(kCol, kRow, 1), "x");
    EXPECT_EQ(rig.waits[2].Text(kCol, kRow, 1), "x");
    // Backspace redraws the field from the text, where the X was stored.
    EXPECT_EQ(rig.waits[3].Text(kCol, kRow, 1), " ");
  }
  {
    FieldRig rig;
    rig.Press(KeyEnter);
    rig.Type("J");
    rig.Press(KeyEnter);
    const Edit e = EditAt(rig, 1, FieldType::YesNo, "", true);
    EXPECT_EQ(e.text, "J");
    EXPECT_EQ(rig.Beeps(), 1);
  }
}

TEST(FieldEditor, HighlightColoursAndTheFinalRepaint) {
  FieldRig rig;
  rig.screen.SetColours(14, 1, true);
  rig.Type("xy");
  rig.Press(KeyEnter);
  KeyCode exit_key = 0;
  const std::string text =
      rig.editor.EditField(3, 4, 6, FieldType::Text, false, true, true, "Name:", "ab", "", exit_key);
  EXPECT_EQ(text, "abxy");
  const KeyWait& first = rig.waits.front();
  EXPECT_EQ(first.Text(3, 4, 12), "Name: ab    ");
  EXPECT_EQ(first.cells.Attr(3, 4), 0x1E);                                    // the label in the colours in effect
  // Label column 3, five letters and one blank put the field at 9. Its six cells end at 14, so
  // column 15 keeps the label's colours.
  for (int c = 9; c < 15; ++c) EXPECT_EQ(first.cells.Attr(c, 4), 0x3F) << c;  // white on cyan
  EXPECT_EQ(first.cells.Attr(15, 4), 0x1E);
  EXPECT_EQ(first.cursor_col, 11);
  // Typed characters appear white on cyan.
  EXPECT_EQ(rig.waits.back().cells.Attr(11, 4), 0x3F);
  // At the end the text stands in the normal colours, which stay in effect.
  EXPECT_EQ(rig.Text(3, 4, 12), "Name: abxy  ");
  for (int c = 9; c < 15; ++c) EXPECT_EQ(rig.pc.video.Attr(c, 4), 0x1E) << c;
  EXPECT_EQ(rig.pc.console.Attribute(), 0x1E);
}

TEST(FieldEditor, WithoutHighlightNothingIsRepainted) {
  FieldRig rig;
  // The colour is set on the console directly, so a repaint of the field in any other colour would
  // show in its cells.
  rig.pc.console.TextColor(4);
  rig.Press(KeyEnter);
  EditAt(rig, 4, FieldType::Text, "ab");
  for (int c = kCol; c < kCol + 4; ++c) EXPECT_EQ(rig.pc.video.Attr(c, kRow), 0x04) << c;
  EXPECT_EQ(rig.pc.console.Attribute(), 0x04);
}

// Del, Ins, Ctrl+T and Ctrl+Y redraw the field even when they change
// nothing; Home, End, Left and Right only move the cursor. The colours after
// Alt+H (here without a help file: the error box, then the normal pair
// reversed) make a redraw visible.
TEST(FieldEditor, WhichKeysRedrawTheField) {
  const struct {
    KeyCode key;
    bool redraws;
  } cases[] = {{KeyDel, true},   {KeyIns, true},  {KeyCtrlT, true}, {KeyCtrlY, true},
               {KeyHome, false}, {KeyEnd, false}, {KeyLeft, false}, {KeyRight, false}};
  for (const auto& c : cases) {
    FieldRig rig;
    rig.screen.SetColours(14, 1, true);
    // Esc closes the error box. The cursor then stands behind a full text, where Del, Ins and
    // Ctrl+T have nothing to change, so only the colour can reveal their redraw.
    rig.Press({KeyAltH, KeyEsc, c.key, KeyEnter});
    EditAt(rig, 5, FieldType::Text, "ABCDE", true, true);
    const KeyWait& at_enter = rig.waits.back();
    // 0x3F is the highlight painted at the start. 0x61 is the pair 14 on 1 reversed: foreground 1
    // on background 6, which is 14 without its intensity bit.
    for (int col = kCol; col < kCol + 5; ++col)
      EXPECT_EQ(at_enter.cells.Attr(col, kRow), c.redraws ? 0x61 : 0x3F) << int{c.key} << " column " << col;
  }
}

TEST(FieldEditor, StatusLine) {
  struct Case {
    std::string status;
    int column;
  } cases[] = {{"0123456789", 35}, {"0123456789A", 34}, {"x", 39}, {std::string(79, 's'), 1}};
  // The text is centred: (80 - length) / 2, rounded down, gives 35, 34 and 39 for lengths 10, 11
  // and 1. For 79 that would be 0, and the expected column is 1.
  for (const auto& c : cases) {
    FieldRig rig;
    // Foreground 15 differs from the expected 14, so the 0x1E below shows that the status line
    // brings its own yellow and takes over only the background.
    rig.screen.SetColours(15, 1, false);
    // The row is filled beforehand so that the blank left of the text and the empty row at the end
    // prove that the editor cleared it.
    rig.screen.WriteAt(1, 25, std::string(80, '#'));
    rig.Press(KeyEnter);
    KeyCode exit_key = 0;
    rig.editor.EditField(10, kRow, 4, FieldType::Text, false, false, true, "", "", c.status, exit_key);
    const KeyWait& w = rig.waits.front();
    EXPECT_EQ(w.Text(c.column, 25, static_cast<int>(c.status.size())), c.status) << c.status;
    if (c.column > 1) {
      EXPECT_EQ(w.Text(c.column - 1, 25, 1), " ") << c.status;
    }
    EXPECT_EQ(w.cells.Attr(c.column, 25), 0x1E) << c.status;           // yellow on the current background
    EXPECT_EQ(rig.Text(1, 25, 80), std::string(80, ' ')) << c.status;  // cleared at the end
  }
}

}  // namespace
}  // namespace kdv
