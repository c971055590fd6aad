#!/usr/bin/env bash
# Locales that are not UTF-8, made with localedef into a private LOCPATH (the
# machine needs none of them installed), from the bytes the programs send
# (recorded by script): in de_DE.ISO-8859-1 the installer writes the umlauts
# in Latin-1 and draws its frames with the terminal's line-drawing set; in C
# it writes nothing but ASCII (the stand-ins "fur", and the line-drawing
# set). The interpreter by hand takes and writes Latin-1 in that locale, and
# both programs' own messages, --help and --version come in it too.
source "$(dirname "$0")/lib.sh"
kdv_init locale
INSTALL=$KDV_BUILD/kormeldavinte-install
COMMAND=$KDV_BUILD/kormeldavinte-command
LOG="$KDV_TMP/log"
command -v script >/dev/null || kdv_fail "script (util-linux) is missing"
command -v perl >/dev/null || kdv_fail "perl (package perl-base) is missing"
mkdir -p "$KDV_TMP/locales" "$KDV_TMP/c"
localedef -i de_DE -f ISO-8859-1 "$KDV_TMP/locales/de_DE.ISO-8859-1" 2>"$KDV_TMP/localedef" ||
  kdv_fail "localedef de_DE.ISO-8859-1 failed: $(cat "$KDV_TMP/localedef")"
LOCALE_ENV=(LC_ALL= LANGUAGE= LC_CTYPE= LOCPATH="$KDV_TMP/locales" KORMELDAVINTE_DRIVE_C="$KDV_TMP/c")

# The installer under script in the distribution, in the locale LANG=$1,
# until the main screen shows; then Ende.
session() {
  rm -f "$LOG"
  cd "$KDV_BUILD/dist" || exit 1
  KDV_TERM=xterm-256color kdv_run "${LOCALE_ENV[@]}" LANG="$1" script -qfec "exec $INSTALL" "$LOG"
  cd "$KDV_TMP" || exit 1
  kdv_wait_for "K O R M E L D A V I N T E"
  sleep 0.2
  kdv_keys E
  kdv_expect_eq "exit code ($1)" 0 "$(kdv_wait_exit)"
}
# What the program wrote: script's own first and last lines dropped.
written() { sed '1d;$d' "$LOG"; }
# has WHAT PERL-REGEX: the output holds it.
has() { written | perl -0777 -ne "exit !/$2/" || kdv_fail "$1: not in the output"; }
lacks() { written | perl -0777 -ne "exit !!/$2/" || kdv_fail "$1: in the output"; }

session de_DE.ISO-8859-1
has "für in Latin-1" 'f\xfcr'
lacks "UTF-8 (ü)" '\xc3\xbc'
lacks "UTF-8 line drawing" '\xe2\x95'
has "the line-drawing set" '\e\(0'

session C
has "the stand-in fur" 'fur'
lacks "a byte that is not ASCII" '[\x80-\xff]'
has "the line-drawing set" '\e\(0'

# The interpreter by hand: an argument and its echo in Latin-1.
rm -f "$LOG"
# The Latin-1 argument in a script of its own: the pane's shell gets only ASCII.
printf 'exec "%s" /C ECHO gr\xf6\xdfer\n' "$COMMAND" >"$KDV_TMP/echo.sh"
kdv_run "${LOCALE_ENV[@]}" LANG=de_DE.ISO-8859-1 script -qfec "sh $KDV_TMP/echo.sh" "$LOG"
kdv_expect_eq "interpreter exit code" 0 "$(kdv_wait_exit)"
has "the echo in Latin-1" '^gr\xf6\xdfer\r'
# Our own texts outside the full screen in Latin-1 as well: --help and
# --version on standard output, a refusal on standard error.
in_latin1() {  # WHAT FILE PERL-REGEX
  perl -0777 -ne "exit !/$3/" "$2" || kdv_fail "$1: not in Latin-1: $(od -c "$2" | head -5)"
  perl -0777 -ne 'exit !!/\xc3[\x80-\xbf]/' "$2" || kdv_fail "$1: UTF-8 in a Latin-1 locale"
}
env "${LOCALE_ENV[@]}" LANG=de_DE.ISO-8859-1 "$INSTALL" --help >"$KDV_TMP/help"
in_latin1 "the installer's --help" "$KDV_TMP/help" 'f\xfcr KORMELDAVINTE'
env "${LOCALE_ENV[@]}" LANG=de_DE.ISO-8859-1 "$COMMAND" --help >"$KDV_TMP/help"
in_latin1 "the interpreter's --help" "$KDV_TMP/help" 'f\xfchrt den Befehl'
env "${LOCALE_ENV[@]}" LANG=de_DE.ISO-8859-1 "$COMMAND" --version >"$KDV_TMP/help"
in_latin1 "the interpreter's --version" "$KDV_TMP/help" '\xc4ndern'
env "${LOCALE_ENV[@]}" LANG=de_DE.ISO-8859-1 "$INSTALL" </dev/null 2>"$KDV_TMP/err"
in_latin1 "the refusal without a terminal" "$KDV_TMP/err" 'm\xfcssen ein Terminal'
env "${LOCALE_ENV[@]}" LANG=C "$INSTALL" </dev/null 2>"$KDV_TMP/err"
kdv_expect_eq "the refusal in C" "kormeldavinte-install: Standardeingabe und -ausgabe mussen ein Terminal sein." \
  "$(cat "$KDV_TMP/err")"
echo "locale: ok"
