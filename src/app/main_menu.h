#pragma once
// The installer's main menu and the loop that runs it: redraw the main
// screen, let the pull-down menu choose, dispatch the choice.
#include <array>
#include <functional>
#include <string_view>

#include "app/main_screen.h"
#include "console/screen.h"
#include "menu/pull_down_menu.h"

namespace kdv {

// What the menu's commands do; the installer wires them to its parts.
struct MainMenuActions {
  std::function<void()> run_installation;
  std::function<void(std::string_view name)> view_document;
  std::function<void(std::string_view name)> print_document;
};

inline constexpr int MainMenuTitles = 5;

// The documents of the menu, one under each of the titles 2 to 4, whose
// drop-down reads (code title * 100 + 1) or prints (+ 2) the file. The file
// name is also what the viewer shows in its frame.
struct MenuDocument {
  int title;
  std::string_view file;
};
inline constexpr std::array<MenuDocument, 3> kMenuDocuments = {{
    {2, "QZ7.DOC"},
    {3, "LIZENZ.TXT"},
    {4, "REGISTER.TXT"},
}};
inline constexpr MenuCode kReadDocumentItem = 1;
inline constexpr MenuCode kPrintDocumentItem = 2;

// The document a menu code reads or prints (`item` 1 or 2), or none.
constexpr const MenuDocument* MenuDocumentFor(MenuCode code, MenuCode item) {
  for (const MenuDocument& d : kMenuDocuments)
    if (code == d.title * 100 + item) return &d;
  return nullptr;
}

class MainMenu {
 public:
  MainMenu(PullDownMenu& menu, Screen& screen, MainScreen& main_screen, MainMenuActions actions)
      : menu_(menu), screen_(screen), main_(main_screen), actions_(std::move(actions)) {}

  void DefineMainMenu();
  // Runs until the user chooses Ende or presses Esc on the bar.
  void RunMainLoop();
  // One pass: redraw, choose, dispatch. False when the loop ends.
  bool RunPass();
  void PrintChosenDocument();

  MenuCode LastMenuCode() const { return last_menu_code_; }
  const std::array<MenuTitle, MainMenuTitles>& Titles() const { return titles_; }

 private:
  PullDownMenu& menu_;
  Screen& screen_;
  MainScreen& main_;
  MainMenuActions actions_;
  std::array<MenuTitle, MainMenuTitles> titles_;
  MenuCode last_menu_code_ = 0;
};

}  // namespace kdv
