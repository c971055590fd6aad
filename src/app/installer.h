#pragma once
// The whole installer on one emulated PC: every subsystem, built and
// started in the fixed order, then the main loop and shutdown.
#include <string>

#include "app/installation.h"
#include "app/main_menu.h"
#include "app/main_screen.h"
#include "console/boxes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/text_entry.h"
#include "console/windows.h"
#include "dos/dos_services.h"
#include "fieldinput/conversions.h"
#include "fieldinput/field_editor.h"
#include "fieldinput/last_error.h"
#include "help/dos_help_files.h"
#include "help/help_system.h"
#include "menu/pull_down_menu.h"
#include "platform/machine/pc.h"
#include "platform/msdos/printer_port.h"
#include "printing/printer_control.h"
#include "printing/printing.h"
#include "viewer/document_viewer.h"

namespace kdv {

class Installer {
 public:
  // The printer channel is bound to LPT1 here; each print job opens it anew.
  explicit Installer(Pc& pc);
  Installer(const Installer&) = delete;
  Installer& operator=(const Installer&) = delete;

  // Start-up from the console facility on, up to the first pass of the loop.
  void Start();
  // Start, the main loop, shutdown. Returns the exit code (0).
  int Run();
  // Where the start directory holds none of the distribution's files, the
  // exit notes name sample, the directory of the sample distribution.
  void NoteSampleDistribution(std::string_view sample);

  Pc& pc;
  PrinterPort printer;
  Screen screen;
  Keys keys;
  Windows windows;
  Boxes boxes;
  LastError last_error;
  Conversions conversions;
  DosServices services;
  DosHelpFiles help_files;
  HelpSystem help;
  FieldEditor field_editor;
  TextEntry text_entry;
  PullDownMenu menu;
  MainScreen main_screen;
  Installation installation;
  DocumentViewer viewer;
  PrinterControl printer_control;
  DocumentPrinter document_printer;
  MainMenu main_menu;
};

}  // namespace kdv
