#include "help/help_system.h"

#include "platform/base/cp437.h"

namespace kdv {

void HelpSystem::OpenHelpFile() {
  help_file_name_ = Cut(files_.FullPath(help_file_name_));
  if (!files_.FileExists(help_file_name_)) return;
  bound_ = true;
  // It was there a moment ago: failing to open it now is a run-time error.
  if (const int error = files_.OpenForReading(help_file_name_, help_file_); error != 0)
    pc_.runtime.ErrorStop(error, "OpenHelpFile");
}

void HelpSystem::HelpBegin() {
  saved_ = windows_.GetWindowAndCursor();
  windows_.SetFullScreenWindow();
  windows_.PushScreen();
}

void HelpSystem::HelpEnd() {
  windows_.PopScreen();
  windows_.SetWindow(saved_.x1, saved_.y1, saved_.x2, saved_.y2);
  pc_.console.GotoXY(saved_.column, saved_.row);
  screen_.ApplyNormalColours();
}

void HelpSystem::ReportHelpFailure(int code) {
  switch (code) {
    case kHelpNotInitialised: boxes_.ShowError("Hilfesystem nicht initialisiert!"); break;
    case kHelpBadWindow: boxes_.ShowError("Falsche Fensterparameter!"); break;
    case kHelpTopicNotFound: boxes_.ShowError("Hilfetext nicht gefunden!"); break;
    default: break;
  }
}

bool HelpSystem::ShowHelpTopic(std::string_view topic) {
  // Every display reads the file again from its first line.
  if (!bound_ || files_.OpenForReading(help_file_name_, help_file_) != 0) {
    ReportHelpFailure(kHelpNotInitialised);
    return false;
  }
  // A read fault of the open file is not answered here: the automatic I/O
  // check ends the program.
  TextReader in(help_file_, [this](int error) { pc_.runtime.SetIoResult(error, "ShowHelpTopic"); });
  const std::optional<HelpTopic> found = FindHelpTopic(in, Cut(topic), [this](int code) { ReportHelpFailure(code); });
  if (!found) {
    ReportHelpFailure(kHelpTopicNotFound);
    return false;
  }
  windows_.OpenWindow(HelpWindowNumber, found->x1, found->y1, found->x2, found->y2, WindowDoubleFrame, HelpTextColour,
                      HelpBackground, found->title, found->footer);
  for (std::size_t i = 0; i < found->lines.size(); ++i) screen_.WriteAt(1, static_cast<int>(i) + 1, found->lines[i]);
  return true;
}

}  // namespace kdv
