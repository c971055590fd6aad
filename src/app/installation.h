#pragma once
// The installation procedure: checks the distribution, asks for a target
// drive and directory, checks the free space, creates the directory and
// copies the start directory into it through the command interpreter,
// verifies the result and tells the user how to start the product.
#include <string>

#include "app/main_screen.h"
#include "console/boxes.h"
#include "console/screen.h"
#include "console/text_entry.h"
#include "dos/dos_services.h"
#include "platform/machine/pc.h"

namespace kdv {

inline constexpr int RequiredKilobytes = 600;
// "1": every copied file is read back from the medium and compared.
inline constexpr const char* kVerifyVariable = "KORMELDAVINTE_VERIFY";

// How the last installation of the run that showed its end ended: with the
// success box, or with a failure box. Cancelling one changes nothing.
enum class InstallationOutcome { kNone, kSucceeded, kFailed };

class Installation {
 public:
  Installation(Pc& pc, Screen& screen, Boxes& boxes, TextEntry& text_entry, DosServices& services,
               MainScreen& main_screen)
      : pc_(pc), screen_(screen), boxes_(boxes), text_entry_(text_entry), services_(services), main_(main_screen) {}

  void RunInstallation();

  char TargetDrive() const { return target_drive_; }
  const std::string& TargetDirectory() const { return target_directory_; }
  InstallationOutcome Outcome() const { return outcome_; }

 private:
  // The target as the commands name it, e.g. C:\WQZ7.
  std::string TargetPath() const { return std::string{target_drive_} + ":\\" + target_directory_; }
  bool DistributionPresent();
  // Returns the key that ended the dialog: Enter (13) or Esc (27).
  char AskDrive();
  void AskDirectory();
  bool CreateAndEnterDirectory();
  // True when the COPY command ended with exit code 0.
  bool Copy(std::string start_directory);
  bool Verify();
  void ShowSuccess();
  // A box that ends the installation as failed, noted in the log.
  void ShowFailure(int col, int row, std::string_view title, std::string_view text);

  Pc& pc_;
  Screen& screen_;
  Boxes& boxes_;
  TextEntry& text_entry_;
  DosServices& services_;
  MainScreen& main_;
  char target_drive_ = 'C';
  std::string target_directory_;
  InstallationOutcome outcome_ = InstallationOutcome::kNone;
};

}  // namespace kdv
