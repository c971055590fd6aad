#!/usr/bin/env bash
# The lines both programs write outside the full screen: the C library's
# reasons in the user's language (German from a private de_DE.UTF-8 locale,
# made with localedef, so that the machine needs none installed), a refused
# TERM named with what to set instead, the sample distribution named by
# --help and, after a run started where no distribution lies, by a line on
# standard error; and every one of these lines fits 80 columns.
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
  [ "$(wc -l <"$T/err")" -eq 1 ] || kdv_fail "$bin --help > /dev/full: not one line: $(cat "$T/err")"
  grep -q "^$(basename "$bin"): Schreibfehler (Standardausgabe): Auf dem Gerät ist kein Speicherplatz" "$T/err" ||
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
done
"$INSTALL" --help | grep -qxF "Eine Beispiel-Distribution liegt in $SAMPLE." ||
  kdv_fail "--help does not name $SAMPLE: $("$INSTALL" --help | tail -1)"
for arg in -x --bogus datei; do
  "$INSTALL" "$arg" 2>"$T/err"
  keep "$T/err"
done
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
echo "messages: ok"
