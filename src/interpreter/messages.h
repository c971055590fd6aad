#pragma once
// Every text the command interpreter prints, in one table (code page 437).
#include <array>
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
  StartFailed,
  ReadError,
  Count
};

// A code page 437 text with static storage, converted while compiling.
template <detail::Utf8Literal L>
inline constexpr auto kCp437Text = detail::ConvertLiteral(L);

inline constexpr std::array<std::string_view, static_cast<int>(Message::Count)> kMessages = {
    kCp437Text<"Befehl oder Dateiname nicht gefunden">.view(),
    kCp437Text<"Ungültige Laufwerksangabe">.view(),
    kCp437Text<"Laufwerk nicht bereit">.view(),
    kCp437Text<"Ungültiges Verzeichnis">.view(),
    kCp437Text<"Verzeichnis kann nicht angelegt werden">.view(),
    kCp437Text<"Ungültiger Pfad, kein Verzeichnis oder Verzeichnis nicht leer">.view(),
    kCp437Text<"Datei nicht gefunden">.view(),
    kCp437Text<"Pfad nicht gefunden">.view(),
    kCp437Text<"Zugriff verweigert">.view(),
    kCp437Text<"Nicht genügend Speicherplatz - Kopieren abgebrochen">.view(),
    kCp437Text<"Eine Datei kann nicht auf sich selbst kopiert werden">.view(),
    kCp437Text<"Das Ziel muss ein Verzeichnis sein">.view(),
    kCp437Text<" Datei(en) kopiert">.view(),
    kCp437Text<"Erforderlicher Parameter fehlt">.view(),
    kCp437Text<"Zu viele Parameter">.view(),
    kCp437Text<"Ungültiger Dateiname">.view(),
    kCp437Text<" Datenträger in Laufwerk ">.view(),
    kCp437Text<" hat keine Bezeichnung">.view(),
    kCp437Text<" Verzeichnis von ">.view(),
    kCp437Text<"<VERZ>">.view(),
    kCp437Text<" Datei(en)">.view(),
    kCp437Text<" Bytes">.view(),
    kCp437Text<" Bytes frei">.view(),
    kCp437Text<"ECHO ist eingeschaltet">.view(),
    kCp437Text<"KORMELDAVINTE-Befehlsinterpreter, Version ">.view(),
    kCp437Text<"kormeldavinte-command: ">.view(),
    kCp437Text<"Lesefehler">.view(),
};

inline std::string_view Text(Message m) { return kMessages[static_cast<int>(m)]; }

}  // namespace kdv
