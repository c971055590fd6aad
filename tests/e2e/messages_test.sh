#!/usr/bin/env bash
# The lines both programs write outside the full screen: the C library's
# reasons in the user's language (German from a private de_DE.UTF-8 locale,
# made with localedef, so that the machine needs none installed), a refused
# TERM named with what to set instead, the sample distribution named by
# --help and, after a run started where no distribution lies, by a line on
# standard error; and every line of every kind of message (--help, --version,
# refusals at start-up, printer notes, the speaker's reasons) fits 80
# columns, a message with a long path or command wrapped onto indented lines.
source "$(dirname "$0")/lib.sh"
kdv_init messages
INSTALL=$KDV_BUILD/kormeldavinte-install
COMMAND=$KDV_BUILD/kormeldavinte-command
T=$KDV_TMP
SAMPLE=$(cd "$KDV_BUILD/dist" && pwd -P)
: >"$T/all"  # every line written, for the width check at the end

# keep FILE: adds the file's lines to the width check.
keep() { cat "$1" >>"$T/all"; }

# German reasons from the C library (Debian: libc-l10n has them).
[ -f /usr/share/locale/de/LC_MESSAGES/libc.mo ] || kdv_fail "no German C library messages (package libc-l10n)"
mkdir -p "$T/locales"
localedef -i de_DE -f UTF-8 "$T/locales/de_DE.UTF-8" 2>"$T/localedef" ||
  kdv_fail "localedef de_DE.UTF-8 failed: $(cat "$T/localedef")"
for bin in "$INSTALL" "$COMMAND"; do
  env -u LC_ALL -u LANGUAGE LOCPATH="$T/locales" LANG=de_DE.UTF-8 "$bin" --help >/dev/full 2>"$T/err"
  [ "$(kdv_message_count "$T/err")" -eq 1 ] || kdv_fail "$bin --help > /dev/full: not one message: $(cat "$T/err")"
  kdv_message_match has "$(basename "$bin"): Schreibfehler (Standardausgabe): Auf dem Gerät ist kein Speicherplatz" \
    "$T/err" ||
    kdv_fail "$bin --help > /dev/full in German: $(cat "$T/err")"
  LC_ALL=C.UTF-8 "$bin" --help >/dev/full 2>"$T/err"
  grep -q ": No space left on device$" "$T/err" || kdv_fail "$bin --help > /dev/full in English: $(cat "$T/err")"
  keep "$T/err"
done

# A refused TERM: one line with its value and what to set instead.
# refused WANT [VAR=value ...]: runs the installer with standard error to a file.
refused() {
  local want=$1
  shift
  kdv_run "$@" sh -c 'exec "$0" 2>"$1"' "$INSTALL" "$T/err"
  kdv_expect_eq "exit code ($*)" 1 "$(kdv_wait_exit)"
  [ "$(wc -l <"$T/err")" -eq 1 ] || kdv_fail "$*: not one line: $(cat "$T/err")"
  kdv_expect_eq "the refusal ($*)" "kormeldavinte-install: $want" "$(cat "$T/err")"
  keep "$T/err"
}
refused "TERM=nichtda ist unbekannt; z. B. TERM=xterm." TERM=nichtda
refused "TERM=dumb setzt keinen Cursor; z. B. TERM=xterm." TERM=dumb
refused "TERM=glasstty setzt keinen Cursor; z. B. TERM=xterm." TERM=glasstty
refused "TERM ist nicht gesetzt; z. B. TERM=xterm." TERM=

# --help names the sample distribution: for the built program, the build
# tree's dist/.
for bin in "$INSTALL" "$COMMAND"; do
  "$bin" --help >"$T/out" || kdv_fail "$bin --help failed"
  keep "$T/out"
  "$bin" --version >"$T/out" || kdv_fail "$bin --version failed"
  keep "$T/out"
done
"$INSTALL" --help | grep -qxF "Eine Beispiel-Distribution liegt in $SAMPLE." ||
  kdv_fail "--help does not name $SAMPLE: $("$INSTALL" --help | tail -1)"
for arg in -x --bogus datei "--$(printf 'unbekannt%.0s' {1..12})"; do
  "$INSTALL" "$arg" 2>"$T/err"
  keep "$T/err"
done
"$COMMAND" --bogus 2>"$T/err"
keep "$T/err"

# Messages that carry a path or a command of any length: wrapped at blanks,
# a word too long for a line cut at the line's end, nothing lost.
LONG="$T/$(printf 'ein-recht-langer-verzeichnisname-%d/' 1 2 3)"
LONG=${LONG%/}
mkdir -p "$LONG" "$T/c" "$T/leer"
# expect_message WHAT WANT FILE: FILE holds this one message, on more than one line.
expect_message() {
  kdv_expect_message "$1" "$2" "$3"
  [ "$(wc -l <"$3")" -gt 1 ] || kdv_fail "$1: not wrapped: $(cat "$3")"
  keep "$3"
}
kdv_run KORMELDAVINTE_DRIVE_D="$LONG/fehlt" sh -c 'exec "$0" 2>"$1"' "$INSTALL" "$T/err"
kdv_expect_eq "exit code (a missing drive directory)" 1 "$(kdv_wait_exit)"
expect_message "the installer: a missing drive directory" \
  "kormeldavinte-install: KORMELDAVINTE_DRIVE_D=$LONG/fehlt: Verzeichnis nicht gefunden" "$T/err"
KORMELDAVINTE_DRIVE_D="$LONG/fehlt" "$COMMAND" /C ECHO 2>"$T/err"
expect_message "the interpreter: a missing drive directory" \
  "kormeldavinte-command: KORMELDAVINTE_DRIVE_D=$LONG/fehlt: Verzeichnis nicht gefunden" "$T/err"
kdv_run KORMELDAVINTE_SPEAKER="wav:$LONG/fehlt/ton.wav" sh -c 'exec "$0" 2>"$1"' "$INSTALL" "$T/err"
kdv_expect_eq "exit code (a WAV file that cannot be made)" 1 "$(kdv_wait_exit)"
expect_message "a WAV file that cannot be made" \
  "kormeldavinte-install: KORMELDAVINTE_SPEAKER: kann $LONG/fehlt/ton.wav nicht anlegen: No such file or directory" \
  "$T/err"
# A printer command that cannot start: the printer is off (N), and the note
# after the end names the command.
LPT="|kdv-kein-solcher-druckbefehl -o raw -o media=A4 -o sides=two-sided-long-edge"
cd "$SAMPLE" || exit 1
kdv_run KORMELDAVINTE_DRIVE_C="$T/c" KORMELDAVINTE_LPT1="$LPT" sh -c 'exec "$0" 2>"$1"' "$INSTALL" "$T/err"
cd "$T" || exit 1
kdv_wait_for "Installationsprogramm   für   K O R M E L D A V I N T E"
kdv_keys r
kdv_wait_for "Drucken"
kdv_keys d
kdv_wait_for "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"
kdv_keys n
kdv_wait_for "Bitte den Drucker einschalten!"
kdv_keys Space
kdv_wait_for "Fertig (J/N)?"
kdv_keys N
kdv_wait_gone "Fertig (J/N)?"
kdv_keys e
kdv_expect_eq "exit code (a printer command that cannot start)" 0 "$(kdv_wait_exit)"
expect_message "the printer note" "KORMELDAVINTE_LPT1=$LPT: keine Daten angenommen; der Befehl endete mit\
 Exit-Status 127 (sh: 1: kdv-kein-solcher-druckbefehl: not found)" "$T/err"
# The installer run from a deep directory: --help and the note after a run
# without a distribution name its sample distribution there.
DEEP="$LONG/bin"
mkdir -p "$DEEP/dist"
cp "$INSTALL" "$DEEP/" && cp "$SAMPLE/"* "$DEEP/dist/" || kdv_fail "no copy of the installer"
"$DEEP/kormeldavinte-install" --help >"$T/out" || kdv_fail "--help of the copy failed"
keep "$T/out"
kdv_message_match has "Eine Beispiel-Distribution liegt in $DEEP/dist." "$T/out" ||
  kdv_fail "--help of the copy does not name $DEEP/dist: $(tail -3 "$T/out")"
cd "$T/leer" || exit 1
kdv_run KORMELDAVINTE_DRIVE_C="$T/c" sh -c 'exec "$0" 2>"$1"' "$DEEP/kormeldavinte-install" "$T/err"
cd "$T" || exit 1
kdv_wait_for "Installationsprogramm   für   K O R M E L D A V I N T E"
kdv_keys E
kdv_expect_eq "exit code (the copy, started without a distribution)" 0 "$(kdv_wait_exit)"
expect_message "the note of the copy" "Keine Distribution hier; Beispiel: $DEEP/dist" "$T/err"
# A speaker setting refused at start-up, and the note of audio without a
# sound server after the end.
kdv_run KORMELDAVINTE_SPEAKER=lauter sh -c 'exec "$0" 2>"$1"' "$INSTALL" "$T/err"
kdv_expect_eq "exit code (KORMELDAVINTE_SPEAKER=lauter)" 1 "$(kdv_wait_exit)"
kdv_expect_eq "the speaker refusal" "kormeldavinte-install: KORMELDAVINTE_SPEAKER=lauter: unbekannt, siehe --help." \
  "$(cat "$T/err")"
keep "$T/err"

# A run started where no distribution lies names the sample afterwards, on
# a line of its own after the terminal is given back; one started in the
# distribution does not.
mkdir -p "$T/leer" "$T/c"
run_and_end() {  # directory
  cd "$1" || kdv_fail "no directory $1"
  kdv_run KORMELDAVINTE_DRIVE_C="$T/c" sh -c 'exec "$0" 2>"$1"' "$INSTALL" "$T/err"
  cd "$T" || exit 1
  kdv_wait_for "Installationsprogramm   für   K O R M E L D A V I N T E"
  kdv_keys E
  kdv_expect_eq "exit code (started in $1)" 0 "$(kdv_wait_exit)"
}
run_and_end "$T/leer"
kdv_expect_eq "the note after a run without a distribution" "Keine Distribution hier; Beispiel: $SAMPLE" \
  "$(cat "$T/err")"
keep "$T/err"
run_and_end "$SAMPLE"
[ ! -s "$T/err" ] || kdv_fail "a run in the distribution wrote: $(cat "$T/err")"
# audio where no sound server answers (no runtime directory, no server
# named): the first tone is the beep of Up at the top of the manual.
cd "$SAMPLE" || exit 1
kdv_run KORMELDAVINTE_DRIVE_C="$T/c" KORMELDAVINTE_SPEAKER=audio XDG_RUNTIME_DIR="$T/leer" PULSE_SERVER= \
  sh -c 'exec "$0" 2>"$1"' "$INSTALL" "$T/err"
cd "$T" || exit 1
kdv_wait_for "Installationsprogramm   für   K O R M E L D A V I N T E"
kdv_keys a
kdv_wait_for "Drucken"
kdv_keys l
kdv_wait_for "┤ QZ7.DOC ├"
kdv_keys Up
sleep 0.5
kdv_keys Escape
kdv_wait_gone "┤ QZ7.DOC ├"
kdv_keys e
kdv_expect_eq "exit code (audio without a server)" 0 "$(kdv_wait_exit)"
if [ -S /run/pulse/native ]; then
  echo "messages_test: a system-wide sound server runs here; the note of audio without one is not checked"
else
  kdv_expect_eq "the note of audio without a server" "kormeldavinte-install: Lautsprecher: kein Soundserver erreichbar (Glocke)" \
    "$(cat "$T/err")"
  keep "$T/err"
fi

# Every line fits 80 columns.
long=$(LC_ALL=C.UTF-8 perl -CSD -ne 'chomp; print "$_\n" if length > 80' "$T/all")
[ -z "$long" ] || kdv_fail "lines wider than 80 columns: $long"
[ "$(wc -l <"$T/all")" -gt 60 ] || kdv_fail "too few lines checked: $(cat "$T/all")"
echo "messages: ok"
