/*
 * Drives the pull-down menu with scripted keys on a simulated console and checks the returned
 * code, the screen, the window stack, the heap and the cursor. A rig draws the main screen, has
 * its drop-downs defined and then runs the menu on a queued key script. Either the menu returns a
 * code and the screen is compared with one drawn without it, or the script runs dry and the open
 * box is examined where it stands. A choice returns title times 100 plus item, a title without
 * drop-down its own number, and Esc on the bar 0.
 */
#include "menu/pull_down_menu.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/cp437.h"
#include "support/console_rig.h"

namespace kdv {
namespace {

// An attribute is background times 16 plus text colour: 1 * 16 + 14 = 0x1E, the pair
// DrawMainScreen sets with SetColours(14, 1, true).
constexpr std::uint8_t Normal = 0x1E;    // yellow on blue
constexpr std::uint8_t Selected = 0x70;  // black on light grey

// The installer's main menu, exactly as the main program defines it.
std::vector<MenuTitle> MainTitles() {
  // The tests rely on these columns. Anleitung is 14 wide and fills 20 to 33, so Lizenz follows at
  // 34 without a gap, while two blanks separate Programm (4 to 17) from Anleitung. Ende has 0
  // where the others have 1 and gets no drop-down, so choosing it returns plain 5.
  return {{"   Programm   ", 1, 'P', 4, 2},
          {"  Anleitung   ", 1, 'A', 20, 2},
          {"    Lizenz    ", 1, 'L', 34, 2},
          {" Registrierung ", 1, 'R', 50, 2},
          {"    Ende    ", 0, 'E', 65, 2}};
}

void DefineMainDropDowns(PullDownMenu& menu) {
  // The arrays have room for MaxMenuItems, so the count passed to DefineDropDown says how many
  // entries are real. The width must match the item texts: " Installieren " has 14 characters, "
  // Lesen   " and " Drucken " have 9.
  const std::array<MenuItem, MaxMenuItems> install{{{" Installieren ", 'I'}}};
  const std::array<MenuItem, MaxMenuItems> document{{{" Lesen   ", 'L'}, {" Drucken ", 'D'}}};
  menu.DefineDropDown(1, 1, 14, install);
  for (int title = 2; title <= 4; ++title) menu.DefineDropDown(title, 2, 9, document);
}

// The main screen under the menu: a double frame with its junction on row 3.
void DrawMainScreen(Screen& screen) {
  screen.SetColours(14, 1, true);
  screen.DrawBox(1, 1, 79, 3, BoxDouble);
  screen.DrawBox(1, 3, 79, 25, BoxDouble);
  // The two boxes share row 3, and the second leaves its own corners there. The junctions must
  // therefore be written after both boxes.
  screen.WriteAt(1, 3, "╠"_cp);
  screen.WriteAt(79, 3, "╣"_cp);
}

// A menu on a prepared screen; Run scripts the keys and calls the menu.
struct MenuRig {
  // Clears the flags before the drop-downs are defined, so that each rig starts from the same
  // state. The screen is drawn first because the menu writes its bar over it.
  MenuRig(std::vector<MenuTitle> t, const std::function<void(PullDownMenu&)>& define) : titles(std::move(t)) {
    DrawMainScreen(rig.screen);
    menu.ClearDropDownFlags();
    define(menu);
  }

  MenuCode Run(const std::vector<KeyCode>& keys) {
    // The whole script is queued before the call, since the menu takes its keys while it runs and
    // does not return in between.
    for (KeyCode k : keys) rig.Press(k);
    return menu.RunPullDownMenu(titles, static_cast<int>(titles.size()));
  }
  // Runs until the script is used up, leaving the menu waiting for a key.
  void RunUntilWaiting(const std::vector<KeyCode>& keys) {
    for (KeyCode k : keys) rig.Press(k);
    // The exception leaves the menu in the middle of its wait, so an open box, the saved screen
    // below it and the hidden cursor stay as they are for the test to examine.
    EXPECT_THROW(menu.RunPullDownMenu(titles, static_cast<int>(titles.size())), KeyScriptExhausted);
  }

  // What the screen must show after a call: the screen as it was, the bar's
  // titles written over it and `highlighted` inverted.
  ScreenImage Expected(int highlighted) const {
    // The expected image comes from a second console and plain drawing calls. The menu has no part
    // in it, so an error of the menu cannot show up on both sides of the comparison.
    ConsoleRig fresh;
    DrawMainScreen(fresh.screen);
    for (const MenuTitle& t : titles) fresh.screen.WriteAt(t.column, t.row, t.text);
    // `highlighted` counts from 1 like the title numbers and must name an existing title.
    const MenuTitle& h = titles[highlighted - 1];
    fresh.screen.WriteInverseAt(h.column, h.row, h.text);
    return fresh.Snapshot();
  }

  // The rig must be declared before the menu, which is built from its screen, keys and windows.
  ConsoleRig rig;
  PullDownMenu menu{rig.screen, rig.keys, rig.windows};
  std::vector<MenuTitle> titles;
};

struct MainMenuRig : MenuRig {
  MainMenuRig() : MenuRig(MainTitles(), DefineMainDropDowns) {}
};

// One scripted call and its outcome. The code combines title and item: 302 is item 2 of title 3, 5
// is the title Ende and 0 is Esc on the bar.
struct KeyPath {
  const char* name;
  std::vector<KeyCode> keys;
  MenuCode code;
  int highlighted;  // the title inverted on the bar afterwards
  // What LastTitle() gives afterwards. It can differ from the highlight: Esc on the bar sets it
  // back to 1 but leaves the inverted title on the screen, as in the path that ends with code 0,
  // highlight 3 and last title 1.
  int last_title;
};

void CheckPaths(const std::vector<KeyPath>& paths, const std::function<std::unique_ptr<MenuRig>()>& make) {
  for (const KeyPath& p : paths) {
    SCOPED_TRACE(p.name);
    // A new rig for each path, because the menu remembers the last title between calls and the
    // next path would otherwise start elsewhere on the bar.
    auto m = make();
    for (KeyCode k : p.keys) m->rig.Press(k);
    EXPECT_EQ(m->menu.RunPullDownMenu(m->titles, static_cast<int>(m->titles.size())), p.code);
    EXPECT_EQ(m->menu.LastTitle(), p.last_title);
    // This catches a menu that returns too early. One that wants more keys than the script holds
    // throws KeyScriptExhausted instead.
    EXPECT_EQ(m->rig.h.keys.pending(), 0u) << "the menu returned before the last key";
    // Every drop-down is gone without a trace, all 2,000 cells and colours.
    EXPECT_EQ(m->rig.Snapshot(), m->Expected(p.highlighted));
    // An image still on the stack or on the heap would mean that a drop-down was opened and not
    // fully closed. The current window must also span the whole screen again, and the cursor,
    // hidden during the wait, must be back.
    EXPECT_EQ(m->rig.windows.Depth(), 0);
    EXPECT_EQ(m->rig.h.pc.runtime.HeapUsed(), 0u);
    EXPECT_EQ(m->rig.windows.CurrentWindow().x1, 1);
    EXPECT_EQ(m->rig.windows.CurrentWindow().y2, 25);
    EXPECT_TRUE(m->rig.screen.CursorVisible());
  }
}

TEST(PullDownMenu, MainMenuKeyPaths) {
  // Each script starts on title 1. In "Down to the second item" two Rights lead to title 3, Enter
  // opens it at item 1, Down moves to item 2 and Enter returns 3 * 100 + 2 = 302. On the bar Left
  // and Right stop at Ende, but with a drop-down open they pass over it, so Left from Programm
  // reaches title 4 and gives 401. A letter is looked up among the titles on the bar and among the
  // open drop-down's own items below it, which is why L opens Lizenz in one place and picks Lesen
  // in the other.
  const std::vector<KeyPath> paths = {
      {"Esc on the bar", {KeyEsc}, 0, 1, 1},
      {"Esc twice", {KeyEnter, KeyEsc, KeyEsc}, 0, 1, 1},
      {"Enter twice", {KeyEnter, KeyEnter}, 101, 1, 1},
      {"Left wraps to the last title", {KeyLeft, KeyEnter}, 5, 5, 5},
      {"Right wraps to the first title", {KeyEnd, KeyRight, KeyEnter, KeyEnter}, 101, 1, 1},
      {"End", {KeyEnd, KeyEnter}, 5, 5, 5},
      {"Home", {KeyRight, KeyRight, KeyHome, KeyEnter, KeyEnter}, 101, 1, 1},
      {"Right to every title", {KeyRight, KeyRight, KeyRight, KeyRight, KeyEnter}, 5, 5, 5},
      {"Up and Down do nothing on the bar", {KeyDown, KeyUp, KeyEnter, KeyEnter}, 101, 1, 1},
      {"Down to the second item", {KeyRight, KeyRight, KeyEnter, KeyDown, KeyEnter}, 302, 3, 3},
      {"Up wraps to the last item", {'A', KeyUp, KeyEnter}, 202, 2, 2},
      {"Down wraps to the first item", {'A', KeyDown, KeyDown, KeyEnter}, 201, 2, 2},
      {"End and Home in a drop-down", {'A', KeyEnd, KeyHome, KeyEnter}, 201, 2, 2},
      {"End in a drop-down", {'A', KeyEnd, KeyEnter}, 202, 2, 2},
      {"Up and Down in a one-item drop-down", {'P', KeyUp, KeyDown, KeyEnter}, 101, 1, 1},
      {"Left from the first drop-down skips Ende", {'P', KeyLeft, KeyEnter}, 401, 4, 4},
      {"Right from the last drop-down skips Ende", {'R', KeyRight, KeyEnter}, 101, 1, 1},
      {"Left twice", {'L', KeyLeft, KeyLeft, KeyDown, KeyEnter}, 101, 1, 1},
      {"Right opens the next drop-down at item 1", {'A', KeyDown, KeyRight, KeyEnter}, 301, 3, 3},
      {"Esc after Right stays on the new title", {'A', KeyRight, KeyEsc, KeyEnter, KeyEnter}, 301, 3, 3},
      {"Esc after Left, then Esc on the bar", {'A', KeyLeft, KeyEsc, KeyEsc}, 0, 1, 1},
      {"Esc after Left from the last drop-down, then Esc", {'R', KeyLeft, KeyEsc, KeyEsc}, 0, 3, 1},
      {"L on the bar opens Lizenz", {'L', KeyEnter}, 301, 3, 3},
      {"L in a drop-down picks Lesen", {'A', 'L'}, 201, 2, 2},
      {"L on the bar, then L in its drop-down", {'L', 'L'}, 301, 3, 3},
      {"D picks Drucken", {'R', 'D'}, 402, 4, 4},
      {"lower-case hotkeys", {'r', 'd'}, 402, 4, 4},
      {"E on the bar", {'E'}, 5, 5, 5},
      {"e on the bar", {'e'}, 5, 5, 5},
      {"P then I", {'P', 'I'}, 101, 1, 1},
      {"a title letter in a drop-down is ignored", {'P', 'E', 'A', KeyEnter}, 101, 1, 1},
      {"L is no item of Programm", {'P', 'L', KeyEnter}, 101, 1, 1},
      {"an ignored letter keeps Right working", {'P', 'X', KeyRight, KeyEnter}, 201, 2, 2},
      {"an unknown letter on the bar", {'X', '1', KeyEnter, KeyEnter}, 101, 1, 1},
      {"item letters are no hotkeys on the bar", {'D', 'I', KeyEnter, KeyEnter}, 101, 1, 1},
      {"other keys without a hotkey", {KeyF1, KeyTab, KeyEnter, KeyF1, KeyPgDn, KeyEnter}, 101, 1, 1},
  };
  CheckPaths(paths, [] { return std::make_unique<MainMenuRig>(); });
}

// A menu whose hotkeys are not all letters, so that the search beyond the
// letters shows: F1 belongs to the title Hilfe and to an item of Extras.
std::vector<MenuTitle> ToolTitles() {
  // Hilfe stands between two titles with drop-downs and has none itself, so Left and Right in an
  // open drop-down have something to skip. Extras is so far right that its box does not fit under
  // its title.
  return {{" Datei ", 1, 'D', 2, 2}, {" Hilfe ", 0, KeyF1, 30, 2}, {" Extras ", 1, KeyF2, 70, 2}};
}

void DefineToolDropDowns(PullDownMenu& menu) {
  const std::array<MenuItem, 2> file{{{" Neu    ", 'N'}, {" Öffnen "_cp, KeyF3}}};
  // 142 is the capital Ä in code page 437. The tests press 132, the small ä, so the item is found
  // only if the key is upper-cased beyond the ASCII letters.
  const std::array<MenuItem, 3> extras{{{" Äpfel  "_cp, 142}, {" Zählen "_cp, 'Z'}, {" Info   ", KeyF1}}};
  menu.DefineDropDown(1, 2, 8, file);
  menu.DefineDropDown(3, 3, 8, extras);
}

struct ToolMenuRig : MenuRig {
  ToolMenuRig() : MenuRig(ToolTitles(), DefineToolDropDowns) {}
};

TEST(PullDownMenu, HotkeysBeyondLetters) {
  // Keys that are not ASCII letters are searched for in the whole menu, titles before items. F1
  // therefore gives 2 for Hilfe even while Extras is open, not 303 for its item Info, whereas F3
  // on the bar gives 102 at once. Z stays a letter: with Datei open it is ignored, although Extras
  // has an item for it.
  const std::vector<KeyPath> paths = {
      {"item hotkey on the bar", {KeyF3}, 102, 1, 1},
      {"item hotkey on the bar after upper-casing", {132 /* ä */}, 301, 3, 3},
      {"title hotkey before item hotkey on the bar", {KeyF1}, 2, 2, 2},
      {"title hotkey on the bar opens its drop-down", {KeyF2, KeyDown, KeyEnter}, 302, 3, 3},
      {"title hotkey in a drop-down, title without drop-down", {KeyEnter, KeyF1}, 2, 2, 2},
      {"title hotkey in a drop-down opens the other one", {KeyEnter, KeyF2, KeyEnd, KeyEnter}, 303, 3, 3},
      {"item hotkey of another drop-down", {KeyEnter, 132}, 301, 3, 3},
      {"own item through the wider search", {KeyF2, KeyF1}, 2, 2, 2},
      {"own non-letter item", {KeyEnter, KeyF3}, 102, 1, 1},
      {"letters stay among the own items", {KeyEnter, 'Z', KeyEsc, KeyEsc}, 0, 1, 1},
      {"Left and Right skip Hilfe", {KeyEnter, KeyRight, KeyRight, KeyLeft, KeyEnter}, 301, 3, 3},
  };
  CheckPaths(paths, [] { return std::make_unique<ToolMenuRig>(); });
}

TEST(PullDownMenu, ItemHotkeyOnTheBarOpensNothing) {
  ToolMenuRig m;
  EXPECT_EQ(m.Run({KeyF3}), 102);
  // The order of the two calls matters. The window still counts as open after its drop-down has
  // gone, as the second call shows, so only a rig that has opened no box can prove that F3 opened
  // none.
  EXPECT_FALSE(m.rig.windows.IsOpen(DropDownWindow));
  EXPECT_EQ(m.Run({KeyEnter, KeyEsc, KeyEsc}), 0);
  EXPECT_TRUE(m.rig.windows.IsOpen(DropDownWindow));
}

// The corners are those of the frame, in screen coordinates that count from 1; the items are
// listed from top to bottom.
struct BoxCase {
  KeyCode hotkey;
  int left, top, right, bottom;
  std::vector<std::string> items;
};

// Expects the menu to be waiting with this one box open and its first item current.
void CheckOpenBox(MenuRig& m, const BoxCase& c) {
  auto& h = m.rig.h;
  EXPECT_EQ(h.Text(c.left, c.top, 1), "┌");
  EXPECT_EQ(h.Text(c.right, c.top, 1), "┐");
  EXPECT_EQ(h.Text(c.left, c.bottom, 1), "└");
  EXPECT_EQ(h.Text(c.right, c.bottom, 1), "┘");
  for (int y = c.top; y <= c.bottom; ++y)
    for (int x = c.left; x <= c.right; ++x) {
      // The highlight covers the item text and not the blanks beside it. For Programm, with left 4
      // and 14 characters, that is columns 6 to 19 of row 4, while 5 and 20 keep the normal
      // colour.
      const bool on_current = y == c.top + 1 && x >= c.left + 2 && x < c.left + 2 + static_cast<int>(c.items[0].size());
      if (!on_current) {
        EXPECT_EQ(h.Attr(x, y), Normal) << x << "," << y;
      }
    }
  for (std::size_t k = 0; k < c.items.size(); ++k) {
    const int row = c.top + 1 + static_cast<int>(k);
    EXPECT_EQ(h.Text(c.left + 2, row, static_cast<int>(c.items[k].size())), c.items[k]);
    EXPECT_EQ(h.Attr(c.left + 2, row), k == 0 ? Selected : Normal);
    // One blank on either side of the text inside the frame.
    EXPECT_EQ(h.Text(c.left + 1, row, 1), " ");
  }
  // Next to the box the main frame's junction line is untouched.
  if (c.right < 79) {
    EXPECT_EQ(h.Text(c.right + 1, c.top, 1), "═");
  }
  // The current window is the area inside the frame, one cell smaller on each side, while the
  // description holds the frame itself. Depth 1 is the one screen image saved under the box.
  const auto& w = m.rig.windows.CurrentWindow();
  EXPECT_EQ(w.x1, c.left + 1);
  EXPECT_EQ(w.y1, c.top + 1);
  EXPECT_EQ(w.x2, c.right - 1);
  EXPECT_EQ(w.y2, c.bottom - 1);
  EXPECT_EQ(m.rig.windows.Description(DropDownWindow).x1, c.left);
  EXPECT_EQ(m.rig.windows.Description(DropDownWindow).y2, c.bottom);
  EXPECT_EQ(m.rig.windows.Depth(), 1);
}

TEST(PullDownMenu, MainMenuBoxesStandWhereTheTableSays) {
  // A box starts in its title's column, one row below the bar. It is four columns wider than its
  // items and two rows higher than their number: Programm gives 4 + 14 + 3 = 21 for the right edge
  // and 3 + 1 + 1 = 5 for the bottom.
  const std::vector<BoxCase> cases = {
      {'P', 4, 3, 21, 5, {" Installieren "}},
      {'A', 20, 3, 32, 6, {" Lesen   ", " Drucken "}},
      {'L', 34, 3, 46, 6, {" Lesen   ", " Drucken "}},
      {'R', 50, 3, 62, 6, {" Lesen   ", " Drucken "}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.left);
    MainMenuRig m;
    m.RunUntilWaiting({c.hotkey});
    CheckOpenBox(m, c);
    EXPECT_FALSE(m.rig.screen.CursorVisible()) << "the cursor is hidden while a key is awaited";
  }
}

TEST(PullDownMenu, BoxNearTheRightEdgeShiftsLeftKeepingItsWidth) {
  struct ShiftCase {
    int column, width, left, right;
  };
  // A width of 8 makes a box of 12 columns. From column 70 it would end at 81, so it moves left by
  // two to 68 to 79; from 68 it just fits, and from 67 it ends at 78 without moving. The narrow
  // box of 5 columns moves from 77 to 75.
  for (const ShiftCase& s :
       {ShiftCase{70, 8, 68, 79}, ShiftCase{68, 8, 68, 79}, ShiftCase{67, 8, 67, 78}, ShiftCase{77, 1, 75, 79}}) {
    SCOPED_TRACE(s.column);
    std::vector<MenuTitle> titles = {{" X ", 1, 'X', s.column, 2}};
    MenuRig m(titles, [&](PullDownMenu& menu) {
      const std::array<MenuItem, 1> items{{{std::string(static_cast<std::size_t>(s.width), 'i'), 'I'}}};
      menu.DefineDropDown(1, 1, s.width, items);
    });
    m.RunUntilWaiting({KeyEnter});
    // The stored box must hold the shifted position too, not just the picture on the screen.
    const DropDownBox& b = m.menu.DropDownOf(1).box;
    EXPECT_EQ(b.left, s.left);
    EXPECT_EQ(b.right, s.right);
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.bottom, 5);
    EXPECT_EQ(m.rig.h.Text(s.left, 3, 1), "┌");
    EXPECT_EQ(m.rig.h.Text(s.right, 3, 1), "┐");
    EXPECT_EQ(m.rig.h.Text(s.left + 2, 4, s.width), std::string(static_cast<std::size_t>(s.width), 'i'));
    EXPECT_EQ(m.rig.h.Text(80, 3, 1), " ") << "column 80 stays free";
  }
}

TEST(PullDownMenu, BarHighlightColours) {
  MainMenuRig m;
  m.RunUntilWaiting({KeyRight});
  auto& h = m.rig.h;
  for (int x = 20; x <= 33; ++x) EXPECT_EQ(h.Attr(x, 2), Selected) << x;
  // The first and last columns of the other titles. Column 34 matters most, as it directly follows
  // the highlighted title.
  for (int x : {4, 17, 34, 47, 50, 64, 65, 76}) EXPECT_EQ(h.Attr(x, 2), Normal) << x;
  EXPECT_EQ(h.RowText(2), "║  " + std::string("   Programm   ") + "  " + "  Anleitung   " + "    Lizenz    " + "  " +
                              " Registrierung " + "    Ende    " + "  ║ ");
}

TEST(PullDownMenu, ItemHighlightColoursUnderOtherNormalColours) {
  MainMenuRig m;
  // Changed after the drawing, so the menu's colours and the caller's differ and a mix-up shows.
  m.rig.screen.SetColours(15, 4, false);
  m.RunUntilWaiting({'A', KeyDown});
  auto& h = m.rig.h;
  // Columns 22 and 30 are the ends of the nine-character item text; Down has moved the highlight
  // from row 4 to row 5.
  EXPECT_EQ(h.Attr(22, 4), Normal) << "the old item is rewritten in the menu's colours";
  EXPECT_EQ(h.Attr(30, 4), Normal);
  EXPECT_EQ(h.Attr(22, 5), Selected);
  EXPECT_EQ(h.Attr(30, 5), Selected);
  EXPECT_EQ(m.rig.screen.NormalColours().text, 15) << "each highlight change restores the caller's colours";
  EXPECT_EQ(m.rig.screen.NormalColours().background, 4);
  EXPECT_EQ(m.rig.screen.SavedColours().text, 15);
}

TEST(PullDownMenu, CursorStandsOnTheNewTitleAfterAMove) {
  struct CursorCase {
    std::vector<KeyCode> keys;
    int column;
  };
  // The expected column is where the title's text begins, leading blanks included: 20 for
  // Anleitung, 65 for Ende.
  for (const CursorCase& c : {CursorCase{{KeyRight}, 20}, CursorCase{{KeyLeft}, 65}, CursorCase{{KeyEnd}, 65},
                              CursorCase{{KeyRight, KeyRight, KeyHome}, 4}}) {
    MainMenuRig m;
    m.RunUntilWaiting(c.keys);
    EXPECT_EQ(m.rig.h.pc.console.CursorCol(), c.column);
    EXPECT_EQ(m.rig.h.pc.console.CursorRow(), 2);
  }
}

TEST(PullDownMenu, SwitchingDropDownsRestoresTheOldBoxAndMovesTheHighlight) {
  MainMenuRig m;
  // Taken before the menu draws its bar on row 2, so it can stand for the rows below the bar only.
  const ScreenImage plain = m.rig.Snapshot();
  m.RunUntilWaiting({'A', KeyLeft});
  auto& h = m.rig.h;
  // Where only the box of Anleitung stood, the main screen is back.
  for (int y = 3; y <= 6; ++y)
    for (int x = 22; x <= 32; ++x) {
      // A snapshot holds two bytes per cell, character then attribute, in rows of 80. Cell (22, 3)
      // is at (2 * 80 + 21) * 2 = 362. The comparison starts at column 22 because the new box of
      // Programm covers 20 and 21.
      const int at = ((y - 1) * 80 + (x - 1)) * 2;
      EXPECT_EQ(h.Char(x, y), plain[at]) << x << "," << y;
      EXPECT_EQ(h.Attr(x, y), plain[at + 1]) << x << "," << y;
    }
  EXPECT_EQ(h.Attr(4, 2), Selected);
  EXPECT_EQ(h.Attr(20, 2), Normal);
  CheckOpenBox(m, {'P', 4, 3, 21, 5, {" Installieren "}});
}

TEST(PullDownMenu, LeavesTheCallersScreenImagesAlone) {
  MainMenuRig m;
  const ScreenImage plain = m.rig.Snapshot();
  // The caller's own image lies on the stack below those of the menu. Popping once too often would
  // destroy it, and once too seldom would make the later PopScreen bring back the wrong picture.
  m.rig.windows.PushScreen();
  EXPECT_EQ(m.Run({'A', KeyLeft, KeyRight, KeyRight, 132, KeyEsc, KeyEsc}), 0);
  EXPECT_EQ(m.rig.windows.Depth(), 1);
  EXPECT_EQ(m.rig.Snapshot(), m.Expected(3));
  m.rig.windows.PopScreen();
  EXPECT_EQ(m.rig.Snapshot(), plain);
  EXPECT_EQ(m.rig.h.pc.runtime.HeapUsed(), 0u);
}

TEST(PullDownMenu, LaterCallsStartOnTheTitleOfTheLastChoice) {
  MainMenuRig m;
  EXPECT_EQ(m.menu.LastTitle(), 1);
  // One rig serves the whole sequence, as the remembered title carries over from call to call.
  // Leaving with Esc forgets it: after Left and Esc the next call starts on Programm and two
  // Enters give 101.
  EXPECT_EQ(m.Run({'L', 'D'}), 302);
  EXPECT_EQ(m.menu.LastTitle(), 3);
  // The next call opens with Lizenz highlighted: Enter opens its drop-down.
  EXPECT_EQ(m.Run({KeyEnter, KeyEnter}), 301);
  EXPECT_EQ(m.Run({'E'}), 5);
  EXPECT_EQ(m.menu.LastTitle(), 5);
  EXPECT_EQ(m.Run({KeyEnter}), 5);
  EXPECT_EQ(m.Run({KeyLeft, KeyEsc}), 0);
  EXPECT_EQ(m.menu.LastTitle(), 1);
  EXPECT_EQ(m.Run({KeyEnter, KeyEnter}), 101);
  EXPECT_EQ(m.rig.windows.Depth(), 0);
}

TEST(PullDownMenu, RedrawnScreenGetsTheBarAgain) {
  MainMenuRig m;
  EXPECT_EQ(m.Run({'A', 'L'}), 201);
  // This wipes the bar, so the next call has to write its titles again. Anleitung is highlighted
  // because the choice 201 made title 2 the last one.
  DrawMainScreen(m.rig.screen);
  EXPECT_EQ(m.Run({KeyEsc}), 0);
  EXPECT_EQ(m.rig.Snapshot(), m.Expected(2));
}

TEST(PullDownMenu, DropDownFlagsPersistUntilCleared) {
  MainMenuRig m;
  // Defining a drop-down does not set its flag; the flags appear with the first call of the menu.
  EXPECT_FALSE(m.menu.HasDropDown(1));
  EXPECT_EQ(m.Run({KeyEsc}), 0);
  for (int t = 1; t <= 4; ++t) EXPECT_TRUE(m.menu.HasDropDown(t));
  EXPECT_FALSE(m.menu.HasDropDown(5));
  m.menu.ClearDropDownFlags();
  EXPECT_FALSE(m.menu.HasDropDown(1));
}

}  // namespace
}  // namespace kdv
