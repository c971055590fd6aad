/*
 * Drives the main menu with queued keys and compares the recorded action calls, the menu codes and
 * the screen cells with fixed tables. The rig replaces installing, viewing and printing with
 * callbacks that append a line to one shared list. Keys must be queued before a pass starts,
 * because the pass reads them while it runs. Tests of single choices build a new rig per key
 * sequence, so no highlight or call carries over, while the highlight test runs two passes on one
 * rig because it needs that carry-over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_menu.h"
#include "support/console_rig.h"

namespace kdv {
namespace {

struct MainMenuRig : ConsoleRig {
  // Members are built in declaration order, so menu and main exist before main_menu takes them.
  // The list calls is built after main_menu, so the callbacks must not run before the constructor
  // body.
  MainMenuRig()
      : menu(screen, keys, windows),
        main(screen),
        main_menu(menu, screen, main,
                  {[this] { calls.push_back("install"); },
                   [this](std::string_view n) { calls.push_back("view " + std::string(n)); },
                   [this](std::string_view n) {
                     // A visible cursor adds a suffix that no expected string has, so comparing
                     // the text also tests the cursor state.
                     calls.push_back("print " + std::string(n) + (screen.CursorVisible() ? " visible" : ""));
                   }}) {
    h.pc.console.ClrScr();
    screen.SetColours(14, 1, true);
    screen.NormalColours() = {14, 1};
    menu.ClearDropDownFlags();
    main_menu.DefineMainMenu();
  }
  PullDownMenu menu;
  MainScreen main;
  MainMenu main_menu;
  std::vector<std::string> calls;
};

TEST(MainMenu, DispatchTable) {
  struct Case {
    std::vector<KeyCode> keys;
    std::string call;
    MenuCode code;
  };
  // The code is the title number times 100 plus the entry number: L opens title 3, KeyDown moves
  // from entry 1 to 2, and KeyEnter gives 302.
  const Case cases[] = {
      {{'P', 'I'}, "install", 101},
      {{'A', 'L'}, "view QZ7.DOC", 201},
      {{'A', 'D'}, "print QZ7.DOC", 202},
      {{'L', 'L'}, "view LIZENZ.TXT", 301},
      {{'L', KeyDown, KeyEnter}, "print LIZENZ.TXT", 302},
      {{'R', 'L'}, "view REGISTER.TXT", 401},
      {{'R', 'D'}, "print REGISTER.TXT", 402},
  };
  for (const auto& c : cases) {
    MainMenuRig rig;
    for (KeyCode k : c.keys) rig.Press(k);
    EXPECT_TRUE(rig.main_menu.RunPass());
    EXPECT_EQ(rig.main_menu.LastMenuCode(), c.code);
    ASSERT_EQ(rig.calls.size(), 1u);
    EXPECT_EQ(rig.calls[0], c.call);  // printing runs with the cursor hidden
  }
}

TEST(MainMenu, EndAndEscLeaveTheLoop) {
  // In the last list the first Esc is spent on the open drop-down and the second leaves the loop.
  for (auto keys : {std::vector<KeyCode>{'E'}, std::vector<KeyCode>{KeyEsc}, std::vector<KeyCode>{KeyEnd, KeyEnter},
                    std::vector<KeyCode>{'A', KeyEsc, KeyEsc}}) {
    MainMenuRig rig;
    for (KeyCode k : keys) rig.Press(k);
    rig.main_menu.RunMainLoop();
    EXPECT_TRUE(rig.calls.empty());
    EXPECT_EQ(rig.script().pending(), 0u);
  }
}

TEST(MainMenu, NextPassHighlightsTheLastChoiceAndRedrawsTheTitleScreen) {
  MainMenuRig rig;
  rig.Press({'L', 'D'});
  rig.main_menu.RunPass();
  rig.screen.ClearArea(2, 4, 78, 23);  // the print job cleared the screen
  rig.Press('E');
  EXPECT_FALSE(rig.main_menu.RunPass());
  // The second pass showed the title screen again and "    Lizenz    " highlighted.
  const VideoBuffer& shown = rig.h.display.cells();
  EXPECT_EQ(shown.Attr(34, 2), 0x70);
  EXPECT_EQ(shown.Attr(4, 2), 0x1E);
  // Column 14 of row 7 lies inside the cleared area, so the letter can be there only if the second
  // pass drew the title again.
  EXPECT_EQ(shown.Char(14, 7), 'I');
}

TEST(MainMenu, DropDownsAsDefined) {
  struct Case {
    int title, count, width, left, top, right, bottom;
    std::vector<std::pair<std::string, std::uint8_t>> items;
  };
  // In these rows right is left + width + 3 and bottom is top + count + 1: for title 2, 20 + 9 + 3
  // = 32 and 3 + 2 + 1 = 6.
  const Case cases[] = {
      {1, 1, 14, 4, 3, 21, 5, {{" Installieren ", 'I'}}},
      {2, 2, 9, 20, 3, 32, 6, {{" Lesen   ", 'L'}, {" Drucken ", 'D'}}},
      {3, 2, 9, 34, 3, 46, 6, {{" Lesen   ", 'L'}, {" Drucken ", 'D'}}},
      {4, 2, 9, 50, 3, 62, 6, {{" Lesen   ", 'L'}, {" Drucken ", 'D'}}},
  };
  MainMenuRig rig;
  rig.Press('E');
  rig.main_menu.RunPass();  // the menu works out its boxes when it runs
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_TRUE(rig.menu.HasDropDown(c.title));
    const DropDown& d = rig.menu.DropDownOf(c.title);
    EXPECT_EQ(d.count, c.count);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.box.left, c.left);
    EXPECT_EQ(d.box.top, c.top);
    EXPECT_EQ(d.box.right, c.right);
    EXPECT_EQ(d.box.bottom, c.bottom);
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_EQ(d.texts[i], c.items[i].first);
      EXPECT_EQ(d.hotkeys[i], c.items[i].second);
    }
  }
  // Drop-downs are numbered from 1 but Titles() is indexed from 0, so title 5 is Titles()[4],
  // whose flag is 0.
  EXPECT_FALSE(rig.menu.HasDropDown(5));
  const std::uint8_t hotkeys[] = {'P', 'A', 'L', 'R', 'E'};
  const std::uint8_t flags[] = {1, 1, 1, 1, 0};
  for (int i = 0; i < MainMenuTitles; ++i) {
    EXPECT_EQ(rig.main_menu.Titles()[i].hotkey, hotkeys[i]);
    EXPECT_EQ(rig.main_menu.Titles()[i].drop_down, flags[i]);
    EXPECT_EQ(rig.main_menu.Titles()[i].row, 2);
  }
}

TEST(MainMenu, TitlesStandWhereTheyBelong) {
  MainMenuRig rig;
  rig.Press('E');
  rig.main_menu.RunPass();
  EXPECT_EQ(rig.h.Text(4, 2, 14), "   Programm   ");
  EXPECT_EQ(rig.h.Text(20, 2, 14), "  Anleitung   ");
  EXPECT_EQ(rig.h.Text(34, 2, 14), "    Lizenz    ");
  // This title is 15 wide and fills columns 50 to 64, so the next one follows at 65 without a gap.
  EXPECT_EQ(rig.h.Text(50, 2, 15), " Registrierung ");
  EXPECT_EQ(rig.h.Text(65, 2, 12), "    Ende    ");
  EXPECT_EQ(rig.h.Text(18, 2, 2), "  ");
  EXPECT_EQ(rig.h.Text(79, 2, 1), "║");
}

}  // namespace
}  // namespace kdv
