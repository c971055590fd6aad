#pragma once
// Every text the command interpreter prints, in one table (code page 437).
// Each entry names its message, so the table cannot fall out of step with
// the enum: a missing, doubled or misplaced entry fails to compile.
#include <cstddef>
#include <iterator>
#include <string_view>

#include "platform/base/cp437.h"

namespace kdv {

enum class Message {
  CommandNotFound,
  InvalidDrive,
  DriveNotReady,
  InvalidDirectory,
  CannotMakeDirectory,
  CannotRemoveDirectory,
  FileNotFound,
  PathNotFound,
  AccessDenied,
  DiskFull,
  VerifyFailed,
  CopyOntoItself,
  TargetNotDirectory,
  FilesCopied,
  ParameterMissing,
  TooManyParameters,
  InvalidName,
  VolumeLabel,
  VolumeLabelEnd,
  DirectoryOf,
  DirEntryDir,
  FilesTotal,
  Bytes,
  BytesFree,
  EchoOn,
  Version,
  ReadError,
  InvalidSwitch,
  InvalidParameter,
  DuplicateOrNotFound,
  InvalidNameOrNotFound,
  DeleteAllWarning,
  DeleteAllQuestion,
  DeviceNotReady,
  PrinterOutOfPaper,
  DeviceWriteFault,
  BinaryFromDevice,
  PressAnyKey,
  DirContinuing,
  DirTotalListed,
  SyntaxError,
  NoPath,
  DateNow,
  DateAsk,
  InvalidDate,
  TimeNow,
  TimeAsk,
  InvalidTime,
  ClockNotChanged,
  VerifyOn,
  VerifyOff,
  BreakOn,
  BreakOff,
  OnOrOff,
  FileCreationError,
  ContentLost,
  OverwriteQuestion,
  NotReadyReading,
  AbortRetryIgnore,
  DeleteQuestion,
  InEnvironment,
  Count
};

// A code page 437 text with static storage, converted while compiling.
template <detail::Utf8Literal L>
inline constexpr auto kCp437Text = detail::ConvertLiteral(L);

struct MessageText {
  Message id;
  std::string_view text;
};

inline constexpr MessageText kMessages[] = {
    {Message::CommandNotFound, kCp437Text<"Befehl oder Dateiname nicht gefunden">.view()},
    {Message::InvalidDrive, kCp437Text<"Ungültige Laufwerksangabe">.view()},
    {Message::DriveNotReady, kCp437Text<"Laufwerk nicht bereit">.view()},
    {Message::InvalidDirectory, kCp437Text<"Ungültiges Verzeichnis">.view()},
    {Message::CannotMakeDirectory, kCp437Text<"Verzeichnis kann nicht angelegt werden">.view()},
    {Message::CannotRemoveDirectory,
     kCp437Text<"Ungültiger Pfad, kein Verzeichnis oder Verzeichnis nicht leer">.view()},
    {Message::FileNotFound, kCp437Text<"Datei nicht gefunden">.view()},
    {Message::PathNotFound, kCp437Text<"Pfad nicht gefunden">.view()},
    {Message::AccessDenied, kCp437Text<"Zugriff verweigert">.view()},
    {Message::DiskFull, kCp437Text<"Nicht genügend Speicherplatz - Kopieren abgebrochen">.view()},
    {Message::VerifyFailed, kCp437Text<"Prüffehler: die Kopie weicht vom Original ab - Kopieren abgebrochen">.view()},
    {Message::CopyOntoItself, kCp437Text<"Eine Datei kann nicht auf sich selbst kopiert werden">.view()},
    {Message::TargetNotDirectory, kCp437Text<"Das Ziel muss ein Verzeichnis sein">.view()},
    {Message::FilesCopied, kCp437Text<" Datei(en) kopiert">.view()},
    {Message::ParameterMissing, kCp437Text<"Erforderlicher Parameter fehlt">.view()},
    {Message::TooManyParameters, kCp437Text<"Zu viele Parameter">.view()},
    {Message::InvalidName, kCp437Text<"Ungültiger Dateiname">.view()},
    {Message::VolumeLabel, kCp437Text<" Datenträger in Laufwerk ">.view()},
    {Message::VolumeLabelEnd, kCp437Text<" hat keine Bezeichnung">.view()},
    {Message::DirectoryOf, kCp437Text<" Verzeichnis von ">.view()},
    {Message::DirEntryDir, kCp437Text<"<VERZ>">.view()},
    {Message::FilesTotal, kCp437Text<" Datei(en)">.view()},
    {Message::Bytes, kCp437Text<" Bytes">.view()},
    {Message::BytesFree, kCp437Text<" Bytes frei">.view()},
    {Message::EchoOn, kCp437Text<"ECHO ist eingeschaltet">.view()},
    {Message::Version, kCp437Text<"KORMELDAVINTE-Befehlsinterpreter, Version ">.view()},
    {Message::ReadError, kCp437Text<"Lesefehler">.view()},
    {Message::InvalidSwitch, kCp437Text<"Ungültiger Schalter - ">.view()},
    {Message::InvalidParameter, kCp437Text<"Ungültiger Parameter">.view()},
    {Message::DuplicateOrNotFound, kCp437Text<"Doppelter Dateiname oder Datei nicht gefunden">.view()},
    {Message::InvalidNameOrNotFound, kCp437Text<"Ungültiger Dateiname oder Datei nicht gefunden">.view()},
    {Message::DeleteAllWarning, kCp437Text<"Alle Dateien im Verzeichnis werden gelöscht!">.view()},
    {Message::DeleteAllQuestion, kCp437Text<"Sind Sie sicher (J/N)? ">.view()},
    {Message::DeviceNotReady, kCp437Text<"Gerät nicht bereit">.view()},
    {Message::PrinterOutOfPaper, kCp437Text<"Kein Papier im Drucker">.view()},
    {Message::DeviceWriteFault, kCp437Text<"Schreibfehler am Gerät">.view()},
    {Message::BinaryFromDevice, kCp437Text<"Von einem Gerät kann nicht binär gelesen werden">.view()},
    {Message::PressAnyKey, kCp437Text<"Weiter mit beliebiger Taste . . .">.view()},
    {Message::DirContinuing, kCp437Text<"(Fortsetzung von ">.view()},
    {Message::DirTotalListed, kCp437Text<"Anzahl der angezeigten Dateien:">.view()},
    {Message::SyntaxError, kCp437Text<"Syntaxfehler">.view()},
    {Message::NoPath, kCp437Text<"Kein Pfad">.view()},
    {Message::DateNow, kCp437Text<"Heutiges Datum: ">.view()},
    {Message::DateAsk, kCp437Text<"Neues Datum eingeben (TT.MM.JJ): ">.view()},
    {Message::InvalidDate, kCp437Text<"Ungültiges Datum">.view()},
    {Message::TimeNow, kCp437Text<"Aktuelle Uhrzeit: ">.view()},
    {Message::TimeAsk, kCp437Text<"Neue Uhrzeit eingeben: ">.view()},
    {Message::InvalidTime, kCp437Text<"Ungültige Uhrzeit">.view()},
    {Message::ClockNotChanged, kCp437Text<"Die Uhr des Rechners wird nicht umgestellt">.view()},
    {Message::VerifyOn, kCp437Text<"VERIFY ist eingeschaltet">.view()},
    {Message::VerifyOff, kCp437Text<"VERIFY ist ausgeschaltet">.view()},
    {Message::BreakOn, kCp437Text<"BREAK ist eingeschaltet">.view()},
    {Message::BreakOff, kCp437Text<"BREAK ist ausgeschaltet">.view()},
    {Message::OnOrOff, kCp437Text<"ON oder OFF angeben">.view()},
    {Message::FileCreationError, kCp437Text<"Fehler beim Anlegen der Datei">.view()},
    {Message::ContentLost, kCp437Text<"Inhalt des Ziels vor dem Kopieren verloren">.view()},
    {Message::OverwriteQuestion, kCp437Text<" überschreiben (Ja/Nein/Alle)? ">.view()},
    {Message::NotReadyReading, kCp437Text<"Nicht bereit beim Lesen von Laufwerk ">.view()},
    {Message::AbortRetryIgnore, kCp437Text<"Abbrechen, Wiederholen, Ignorieren? ">.view()},
    {Message::DeleteQuestion, kCp437Text<",    Löschen (J/N)? ">.view()},
    {Message::InEnvironment, kCp437Text<"(Fehler in der Umgebungsvariablen)">.view()},
};

namespace detail {
constexpr bool MessagesInStep() {
  if (std::size(kMessages) != static_cast<std::size_t>(Message::Count)) return false;
  for (std::size_t i = 0; i < std::size(kMessages); ++i)
    if (kMessages[i].id != static_cast<Message>(i) || kMessages[i].text.empty()) return false;
  return true;
}
}  // namespace detail
static_assert(detail::MessagesInStep(), "every message needs its text, in the order of the enum");

constexpr std::string_view Text(Message m) { return kMessages[static_cast<int>(m)].text; }

}  // namespace kdv
