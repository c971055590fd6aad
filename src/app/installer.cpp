#include "app/installer.h"

#include <array>

namespace kdv {

Installer::Installer(Pc& pc)
    : pc(pc),
      printer(pc.dos.GetEnv(kPrinterTargetVariable), pc.notes),
      screen(pc),
      keys(pc.console),
      windows(pc, screen),
      boxes(screen, keys, windows),
      conversions(last_error),
      services(pc, last_error),
      help_files(pc, services),
      help(pc, screen, windows, boxes, help_files),
      field_editor(screen, keys, conversions, help),
      text_entry(screen, windows, boxes, field_editor),
      menu(screen, keys, windows),
      main_screen(screen),
      installation(pc, screen, boxes, text_entry, services, main_screen),
      viewer(pc, screen, keys, windows, boxes, services),
      printer_control(pc, services, last_error),
      document_printer(pc, screen, boxes, services, printer),
      main_menu(
          menu, screen, main_screen,
          {[this] { installation.RunInstallation(); }, [this](std::string_view name) { viewer.ViewDocument(name); },
           [this](std::string_view name) { document_printer.PrintDocument(name); }}) {
  // Ctrl-Break ends every wait of the printer port at once, also the one for
  // the job's command while the break ends the program.
  printer.SetBreakTest([&pc] { return pc.console.BreakPressed(); });
  // The installation's copies never put a file in another's place before it
  // is on stable storage, are read back and compared when asked, and are
  // noted in the log, if one is kept.
  pc.dos.SetCopyChecks({true, pc.dos.GetEnv(kVerifyVariable) == "1", pc.log != nullptr ? pc.log->fd() : -1});
  // The fatal reports of the image stack draw the error box.
  windows.SetFatalReport([this](std::string_view message) { boxes.ShowFatalError(message); });
}

void Installer::Start() {
  pc.console.Start();
  screen.InitColours();
  windows.InitWindows();
  help.InitHelp();
  screen.InitScreenToolkit();
  printer_control.InitPrinterControl();
  menu.ClearDropDownFlags();
  // The main program proper: a blue screen, yellow on blue as the normal pair.
  pc.console.ClrScr();
  screen.SetColours(Yellow, Blue, true);
  screen.NormalColours() = {Yellow, Blue};
  main_screen.ResetInstallationDone();
  main_menu.DefineMainMenu();
}

int Installer::Run() {
  Start();
  main_menu.RunMainLoop();
  main_screen.Shutdown();
  pc.console.Present();
  return 0;
}

void Installer::NoteSampleDistribution(std::string_view sample) {
  static constexpr std::array<std::string_view, 9> kFiles = {"QZ7.DOC",      "QZ7.COM",     "QZ7S.COM",
                                                             "QZ7SS.COM",    "QZ7SSS.COM",  "LIZENZ.TXT",
                                                             "REGISTER.TXT", "STANDARD.DT", "SYSHELP.HLP"};
  for (std::string_view file : kFiles)
    if (services.FileExists(file)) return;
  pc.notes.Add("Keine Distribution hier; Beispiel: " + std::string(sample));
}

}  // namespace kdv
