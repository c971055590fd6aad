#include "app/installation.h"

#include <array>

#include "fieldinput/field_editor.h"
#include "platform/base/cp437.h"

namespace kdv {
namespace {

constexpr std::array<std::string_view, 4> kProgramFiles = {"QZ7.COM", "QZ7S.COM", "QZ7SS.COM", "QZ7SSS.COM"};

}  // namespace

bool Installation::DistributionPresent() {
  if (!services_.FileExists("QZ7.DOC")) {
    ShowFailure(8, 11, "* Achtung *", "Die Datei QZ7.DOC fehlt! Installation wird abgebrochen!");
    return false;
  }
  for (std::string_view name : kProgramFiles)
    if (services_.FileExists(name)) return true;
  ShowFailure(8, 11, "* Achtung *", "Die Programmdatei fehlt! Installation wird abgebrochen!");
  return false;
}

char Installation::AskDrive() {
  screen_.DrawBox(14, 7, 66, 15, BoxDouble);
  screen_.WriteAt(16, 9, "        Geben Sie bitte das Laufwerk an,"_cp);
  screen_.WriteAt(16, 10, "  auf dem Sie KORMELDAVINTE installieren wollen"_cp);
  screen_.WriteAt(16, 11, "und / oder bestätigen Sie mit der  [Return]-Taste!"_cp);
  screen_.WriteAt(16, 13, "Gültige Laufwerke:     A: - B: - C: - D: - E: - F:"_cp);
  screen_.DrawBox(30, 14, 50, 16, BoxSingle);
  screen_.WriteAt(30, 15, "╡  Laufwerk :       ╞"_cp);
  target_drive_ = 'C';
  std::uint8_t ch;
  do {
    screen_.console().TextColor(Black);
    screen_.console().TextBackground(LightGrey);
    screen_.WriteAt(43, 15, std::string{' ', target_drive_, ':'});
    screen_.console().GotoXY(44, 15);
    // Read directly: an extended key arrives as 0 and its scan code, each a key of its own.
    ch = Screen::UpCaseChar(screen_.console().ReadKey());
    if (ch >= 'A' && ch <= 'F') target_drive_ = static_cast<char>(ch);
  } while (ch != 13 && ch != 27);
  screen_.console().TextBackground(Blue);
  main_.ClearWorkArea();
  return static_cast<char>(ch);
}

void Installation::AskDirectory() {
  screen_.DrawBox(10, 6, 70, 21, BoxDouble);
  screen_.WriteAt(16, 8, "       Geben Sie bitte das Verzeichnis an,"_cp);
  screen_.WriteAt(16, 9, " in dem Sie KORMELDAVINTE installieren wollen,"_cp);
  screen_.WriteAt(16, 10, "und / oder bestätigen Sie mit der [Return]-Taste!"_cp);
  screen_.WriteAt(36, 12, "Achtung!"_cp);
  screen_.WriteAt(14, 13, "Ein Verzeichnisname darf höchstens 8 Buchstaben haben!"_cp);
  screen_.WriteAt(33, 15, "Laufwerk :"_cp);
  screen_.console().TextColor(Black);
  screen_.console().TextBackground(LightGrey);
  screen_.WriteAt(43, 15, std::string{' ', target_drive_, ':'});
  screen_.console().TextColor(Yellow);
  screen_.console().TextBackground(Blue);
  target_directory_ = text_entry_.AskText(22, 17, 36, FieldType::Text, "[ Verzeichnis: ]", "WQZ7");
  Screen::UpCaseText(target_directory_);
  main_.ClearWorkArea();
}

bool Installation::CreateAndEnterDirectory() {
  const std::string target = TargetPath();
  screen_.WriteAt(20, 10, "Erstelle Verzeichnis: " + target);
  // No DOS name holds < > or |, and in a command line they would redirect
  // the command: such a name is no directory, and no command gets it.
  const bool redirects = target_directory_.find_first_of("<>|") != std::string::npos;
  if (!redirects) services_.RunCommand("MD " + target);
  main_.ClearWorkArea();
  if (!redirects) {
    services_.RunCommand(std::string{target_drive_, ':'});
    services_.RunCommand("CD " + target);
  }
  if (redirects || pc_.dos.CurrentDirectory(0) != target) {
    ShowFailure(2, 11, "* Achtung *", "Fehler beim Anlegen des Verzeichnisses! Installation wird abgebrochen!");
    return false;
  }
  return true;
}

bool Installation::Copy(std::string start_directory) {
  const std::string target = TargetPath();
  screen_.WriteAt(20, 8, "Kopiere: " + target + "\\*.*   ");
  if (start_directory.size() > 3) start_directory += '\\';
  const int code = services_.RunCommand("COPY " + start_directory + "*.*    " + target);
  main_.ClearWorkArea();
  screen_.WriteAt(1, 11, "║"_cp);
  // A copy that stopped part-way (a full disk, a read error, Ctrl-Break) may
  // still have brought the program file: only a complete one counts.
  return code == 0;
}

bool Installation::Verify() {
  const std::string target = TargetPath();
  for (std::string_view name : kProgramFiles)
    if (services_.FileExists(target + "\\" + std::string(name))) return true;
  return false;
}

void Installation::ShowFailure(int col, int row, std::string_view title, std::string_view text) {
  outcome_ = InstallationOutcome::kFailed;
  if (pc_.log != nullptr) pc_.log->Write({"box", "failure", Cp437ToUtf8(title), Cp437ToUtf8(text)});
  boxes_.ShowMessage(col, row, title, text);
}

void Installation::ShowSuccess() {
  main_.SetInstallationDone();
  outcome_ = InstallationOutcome::kSucceeded;
  if (pc_.log != nullptr)
    pc_.log->Write({"box", "success", "* Installation beendet... *", "In Zukunft können Sie KORMELDAVINTE so starten:",
                    std::string{target_drive_, ':'}, Cp437ToUtf8("CD " + target_directory_), "QZ7"});
  screen_.DrawFrame(13, 10, 67, 18, FrameDouble, "* Installation beendet... *", "* [Esc] = Ende *");
  screen_.WriteAt(15, 12, "In Zukunft können Sie KORMELDAVINTE so starten:"_cp);
  screen_.WriteAt(18, 14, std::string{target_drive_, ':'});
  screen_.WriteAt(49, 14, "[Return]-Taste");
  screen_.WriteAt(18, 15, "CD " + target_directory_);
  screen_.WriteAt(49, 15, "[Return]-Taste");
  screen_.WriteAt(18, 16, "QZ7");
  screen_.WriteAt(49, 16, "[Return]-Taste");
}

void Installation::RunInstallation() {
  main_.ClearWorkArea();
  if (!DistributionPresent()) return;
  const std::string start_directory = pc_.dos.CurrentDirectory(0);
  if (AskDrive() != 27) {
    AskDirectory();
    if (!target_directory_.empty()) {
      if (!services_.HasFreeSpace(target_drive_, RequiredKilobytes)) {
        ShowFailure(3, 11, std::string("* Speicherplatz auf Laufwerk ") + target_drive_ + ": reicht nicht aus! *",
                    " Es werden c.a. 600 Kilobyte (= 614.400 Bytes) freier Platz benötigt."_cp);
      } else if (CreateAndEnterDirectory()) {
        // Success is shown only once the copy is on stable storage: a power
        // cut after the box loses nothing.
        if (Copy(start_directory) && Verify() && services_.SyncDirectory(TargetPath())) {
          ShowSuccess();
        } else {
          ShowFailure(11, 10, "* Achtung! *", "KORMELDAVINTE konnte nicht installiert werden!");
        }
      }
    }
  }
  services_.RunCommand(start_directory.substr(0, 2));
}

}  // namespace kdv
