#pragma once
// What "/?" shows for each command: a short German text, lines ended by
// CR LF when printed (code page 437, converted while compiling).
#include <string_view>

#include "interpreter/messages.h"

namespace kdv::help {

inline constexpr std::string_view kMd = kCp437Text<
    "Legt ein Verzeichnis an.\n\n"
    "MD [Laufwerk:]Pfad\n"
    "MKDIR [Laufwerk:]Pfad">.view();
inline constexpr std::string_view kCd = kCp437Text<
    "Zeigt das aktuelle Verzeichnis an oder wechselt es.\n\n"
    "CD [Laufwerk:][Pfad]\n"
    "CD [..]\n"
    "CHDIR [Laufwerk:][Pfad]\n\n"
    "  ..   wechselt in das übergeordnete Verzeichnis.\n"
    "Ohne Pfad zeigt CD das aktuelle Verzeichnis des Laufwerks.">.view();
inline constexpr std::string_view kRd = kCp437Text<
    "Entfernt ein leeres Verzeichnis.\n\n"
    "RD [Laufwerk:]Pfad\n"
    "RMDIR [Laufwerk:]Pfad">.view();
inline constexpr std::string_view kCopy = kCp437Text<
    "Kopiert Dateien oder fügt sie zusammen.\n\n"
    "COPY [/Y|/-Y] [/A|/B] Quelle [/A|/B] [+ Quelle [/A|/B] [+ ...]] [Ziel [/A|/B]] [/V]\n\n"
    "  Quelle   die Datei(en), die kopiert werden.\n"
    "  /A       Textdatei: bis zum ersten Strg+Z, am Ziel ein Strg+Z.\n"
    "  /B       Binärdatei: jedes Byte, kein Strg+Z.\n"
    "  Ziel     Verzeichnis oder Name der neuen Datei(en).\n"
    "  /V       prüft, ob die Dateien richtig geschrieben wurden.\n"
    "  /Y       überschreibt ohne zu fragen.\n"
    "  /-Y      fragt vor dem Überschreiben.\n\n"
    "Mit + werden Dateien zusammengefügt. COPYCMD kann /Y oder /-Y vorgeben.">.view();
inline constexpr std::string_view kDir = kCp437Text<
    "Zeigt die Dateien und Unterverzeichnisse eines Verzeichnisses an.\n\n"
    "DIR [Laufwerk:][Pfad][Dateiname] [/P] [/W] [/A[[:]Attribute]]\n"
    "    [/O[[:]Reihenfolge]] [/S] [/B] [/L]\n\n"
    "  /P   hält nach jeder Bildschirmseite an.\n"
    "  /W   breites Format, fünf Namen je Zeile.\n"
    "  /A   Dateien mit diesen Attributen:\n"
    "       D Verzeichnisse  R schreibgeschützt  H versteckt\n"
    "       S Systemdateien  A zu archivieren    - davor: nicht\n"
    "  /O   sortiert:\n"
    "       N Name  E Erweiterung  D Datum und Zeit  S Größe\n"
    "       G Verzeichnisse zuerst  - davor: umgekehrt\n"
    "  /S   auch alle Unterverzeichnisse.\n"
    "  /B   nur die Namen, ohne Kopf und Summen.\n"
    "  /L   Kleinbuchstaben.\n\n"
    "DIRCMD kann Schalter vorgeben; /-W usw. hebt einen vorgegebenen auf.">.view();
inline constexpr std::string_view kType = kCp437Text<
    "Zeigt den Inhalt einer Textdatei an.\n\n"
    "TYPE [Laufwerk:][Pfad]Dateiname">.view();
inline constexpr std::string_view kDel = kCp437Text<
    "Löscht Dateien.\n\n"
    "DEL [Laufwerk:][Pfad]Dateiname [/P]\n"
    "ERASE [Laufwerk:][Pfad]Dateiname [/P]\n\n"
    "  /P   fragt vor jeder Datei.">.view();
inline constexpr std::string_view kRen = kCp437Text<
    "Benennt Dateien um.\n\n"
    "REN [Laufwerk:][Pfad]Dateiname1 Dateiname2\n"
    "RENAME [Laufwerk:][Pfad]Dateiname1 Dateiname2\n\n"
    "Der neue Name bleibt im selben Verzeichnis.">.view();
inline constexpr std::string_view kEcho = kCp437Text<
    "Zeigt eine Meldung an.\n\n"
    "ECHO [Meldung]\n"
    "ECHO [ON | OFF]\n\n"
    "Ohne Parameter zeigt ECHO, ob ECHO eingeschaltet ist.">.view();
inline constexpr std::string_view kVer = kCp437Text<
    "Zeigt die Version des Befehlsinterpreters an.\n\n"
    "VER">.view();
inline constexpr std::string_view kExit = kCp437Text<
    "Beendet den Befehlsinterpreter.\n\n"
    "EXIT">.view();
inline constexpr std::string_view kCls = kCp437Text<
    "Löscht den Bildschirm.\n\n"
    "CLS">.view();
inline constexpr std::string_view kVol = kCp437Text<
    "Zeigt die Bezeichnung eines Datenträgers an.\n\n"
    "VOL [Laufwerk:]">.view();
inline constexpr std::string_view kRem = kCp437Text<
    "Eine Bemerkung: der Rest der Zeile wird nicht ausgeführt.\n\n"
    "REM [Bemerkung]">.view();
inline constexpr std::string_view kSet = kCp437Text<
    "Zeigt, setzt oder entfernt Umgebungsvariablen.\n\n"
    "SET [Variable=[Wert]]\n\n"
    "  Variable   der Name der Variablen.\n"
    "  Wert       ihr neuer Wert; ohne Wert wird sie entfernt.\n\n"
    "Ohne Parameter zeigt SET alle Variablen. Die Änderung gilt nur für\n"
    "diesen Befehlsinterpreter, nicht für seinen Aufrufer.">.view();
inline constexpr std::string_view kPath = kCp437Text<
    "Zeigt oder setzt den Suchpfad für ausführbare Dateien.\n\n"
    "PATH [[Laufwerk:]Pfad[;...]]\n"
    "PATH ;\n\n"
    "PATH ; löscht den Suchpfad. Ohne Parameter zeigt PATH ihn an.">.view();
inline constexpr std::string_view kPrompt = kCp437Text<
    "Ändert die Eingabeaufforderung.\n\n"
    "PROMPT [Text]\n\n"
    "  $P Laufwerk und Pfad  $G >  $L <  $B |  $Q =  $$ $\n"
    "  $N Laufwerk  $D Datum  $T Uhrzeit  $V Version\n"
    "  $H Rückschritt  $E Escape  $_ neue Zeile\n\n"
    "Ohne Text gilt wieder die Vorgabe $P$G.">.view();
inline constexpr std::string_view kDate = kCp437Text<
    "Zeigt das Datum an.\n\n"
    "DATE [Datum]\n\n"
    "Ohne Parameter zeigt DATE das Datum und fragt nach einem neuen.\n"
    "Die Uhr des Rechners wird nicht umgestellt.">.view();
inline constexpr std::string_view kTime = kCp437Text<
    "Zeigt die Uhrzeit an.\n\n"
    "TIME [Uhrzeit]\n\n"
    "Ohne Parameter zeigt TIME die Uhrzeit und fragt nach einer neuen.\n"
    "Die Uhr des Rechners wird nicht umgestellt.">.view();
inline constexpr std::string_view kVerify = kCp437Text<
    "Schaltet die Prüfung geschriebener Dateien ein oder aus.\n\n"
    "VERIFY [ON | OFF]\n\n"
    "Ohne Parameter zeigt VERIFY die Einstellung.">.view();
inline constexpr std::string_view kBreak = kCp437Text<
    "Schaltet die erweiterte Prüfung auf Strg+C ein oder aus.\n\n"
    "BREAK [ON | OFF]\n\n"
    "Ohne Parameter zeigt BREAK die Einstellung.">.view();

}  // namespace kdv::help
