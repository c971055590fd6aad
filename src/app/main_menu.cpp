#include "app/main_menu.h"

namespace kdv {

void MainMenu::DefineMainMenu() {
  titles_ = {{
      {"   Programm   ", 1, 'P', 4, 2},
      {"  Anleitung   ", 1, 'A', 20, 2},
      {"    Lizenz    ", 1, 'L', 34, 2},
      {" Registrierung ", 1, 'R', 50, 2},
      {"    Ende    ", 0, 'E', 65, 2},
  }};
  const std::array<MenuItem, MaxMenuItems> program = {{{" Installieren ", 'I'}}};
  const std::array<MenuItem, MaxMenuItems> document = {{{" Lesen   ", 'L'}, {" Drucken ", 'D'}}};
  menu_.DefineDropDown(1, 1, 14, program);
  menu_.DefineDropDown(2, 2, 9, document);
  menu_.DefineDropDown(3, 2, 9, document);
  menu_.DefineDropDown(4, 2, 9, document);
}

bool MainMenu::RunPass() {
  main_.Redraw();
  last_menu_code_ = menu_.RunPullDownMenu(titles_, MainMenuTitles);
  switch (last_menu_code_) {
    case 101: actions_.run_installation(); break;
    case 201: actions_.view_document("QZ7.DOC"); break;
    case 301: actions_.view_document("LIZENZ.TXT"); break;
    case 401: actions_.view_document("REGISTER.TXT"); break;
    case 202:
    case 302:
    case 402: PrintChosenDocument(); break;
    default: break;
  }
  return last_menu_code_ != 0 && last_menu_code_ != 5;
}

void MainMenu::RunMainLoop() {
  while (RunPass()) {
  }
}

void MainMenu::PrintChosenDocument() {
  std::string_view name;
  switch (last_menu_code_) {
    case 202: name = "QZ7.DOC"; break;
    case 302: name = "LIZENZ.TXT"; break;
    case 402: name = "REGISTER.TXT"; break;
    default: return;
  }
  screen_.HideCursor();
  actions_.print_document(name);
}

}  // namespace kdv
