#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_menu.h"
#include "support/console_rig.h"

namespace kdv {
namespace {

struct MainMenuRig : ConsoleRig {
  MainMenuRig()
      : menu(screen, keys, windows),
        main(screen),
        main_menu(menu, screen, main,
                  {[this] { calls.push_back("install"); },
                   [this](std::string_view n) { calls.push_back("view " + std::string(n)); },
                   [this](std::string_view n) {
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
  EXPECT_EQ(shown.Char(14, 7), 'I');
}

TEST(MainMenu, TitlesStandWhereTheyBelong) {
  MainMenuRig rig;
  rig.Press('E');
  rig.main_menu.RunPass();
  EXPECT_EQ(rig.h.Text(4, 2, 14), "   Programm   ");
  EXPECT_EQ(rig.h.Text(20, 2, 14), "  Anleitung   ");
  EXPECT_EQ(rig.h.Text(34, 2, 14), "    Lizenz    ");
  EXPECT_EQ(rig.h.Text(50, 2, 15), " Registrierung ");
  EXPECT_EQ(rig.h.Text(65, 2, 12), "    Ende    ");
  EXPECT_EQ(rig.h.Text(18, 2, 2), "  ");
  EXPECT_EQ(rig.h.Text(79, 2, 1), "║");
}

}  // namespace
}  // namespace kdv
