/*
 * Defines the menu bar and turns the code of each choice into an action. The code is kept in
 * last_menu_code_, which both the dispatch and PrintChosenDocument read. DefineMainMenu has to run
 * before the first pass, since it fills the titles.
 */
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
  for (const MenuDocument& d : kMenuDocuments) menu_.DefineDropDown(d.title, 2, 9, document);
}

bool MainMenu::RunPass() {
  main_.Redraw();
  last_menu_code_ = menu_.RunPullDownMenu(titles_, MainMenuTitles);
  // Codes are title times 100 plus item: 101 is the first title's only item, and 301 reads
  // LIZENZ.TXT.
  if (last_menu_code_ == 101) {
    actions_.run_installation();
  } else if (const MenuDocument* read = MenuDocumentFor(last_menu_code_, kReadDocumentItem)) {
    actions_.view_document(read->file);
  } else if (MenuDocumentFor(last_menu_code_, kPrintDocumentItem) != nullptr) {
    PrintChosenDocument();
  }
  // Code 5 is the bare title number of Ende, which has no drop-down.
  return last_menu_code_ != 0 && last_menu_code_ != 5;
}

void MainMenu::RunMainLoop() {
  while (RunPass()) {
  }
}

void MainMenu::PrintChosenDocument() {
  const MenuDocument* document = MenuDocumentFor(last_menu_code_, kPrintDocumentItem);
  if (document == nullptr) return;
  screen_.HideCursor();
  actions_.print_document(document->file);
}

}  // namespace kdv
