#!/usr/bin/env bash
# The command lines of both programs, without a terminal: help and version
# (also when their output cannot be written), unknown options, and the
# start-up refusals of drive settings that cannot work, each one line on
# standard error with the program's name.
source "$(dirname "$0")/lib.sh"
kdv_init options
export LC_ALL=C.UTF-8
INSTALL=$KDV_BUILD/kormeldavinte-install
COMMAND=$KDV_BUILD/kormeldavinte-command
T=$KDV_TMP

# run PROGRAM ARGS...: exit code in $rc, output in $out and $err.
run() {
  "$@" </dev/null >"$T/out" 2>"$T/err"
  rc=$?
  out=$(cat "$T/out")
  err=$(kdv_messages "$T/err")
}
one_line() { [ "$(kdv_message_count "$T/err")" -eq 1 ] || kdv_fail "$1: expected one message on stderr, got: $err"; }

refusal() { echo "$1: unbekannte Option \"--bogus\"; Aufruf siehe --help."; }
# program | argument | exit code | start of stdout (empty: none) | text on the one stderr line
cases=(
  "$INSTALL|-h|0|Aufruf: kormeldavinte-install|"
  "$INSTALL|--help|0|Aufruf: kormeldavinte-install|"
  "$INSTALL|-V|0|kormeldavinte-install 1.0.0|"
  "$INSTALL|--version|0|kormeldavinte-install 1.0.0|"
  "$INSTALL|--bogus|2||$(refusal kormeldavinte-install)"
  "$INSTALL|-x|2||unbekannte Option \"-x\""
  "$INSTALL|datei|2||unerwartetes Argument \"datei\""
  # Read as GNU programs read options: abbreviations, bundles, "--".
  "$INSTALL|--hel|0|Aufruf: kormeldavinte-install|"
  "$INSTALL|--v|0|kormeldavinte-install 1.0.0|"
  "$INSTALL|-Vh|0|kormeldavinte-install 1.0.0|"
  "$INSTALL|-hV|0|Aufruf: kormeldavinte-install|"
  "$INSTALL|-Vx|0|kormeldavinte-install 1.0.0|"
  "$INSTALL|-xV|2||unbekannte Option \"-x\""
  "$INSTALL|--help=ja|2||unbekannte Option \"--help=ja\""
  "$INSTALL|-- -h|2||unerwartetes Argument \"-h\""
  "$COMMAND|--help|0|Aufruf: kormeldavinte-command|"
  "$COMMAND|/?|0|Aufruf: kormeldavinte-command|"
  "$COMMAND|--version|0|kormeldavinte-command 1.0.0|"
  "$COMMAND|--bogus|2||$(refusal kormeldavinte-command)"
)
for c in "${cases[@]}"; do
  IFS='|' read -r bin arg code want_out want_err <<<"$c"
  name="$(basename "$bin") $arg"
  read -ra args <<<"$arg"
  run "$bin" "${args[@]}"
  kdv_expect_eq "$name: exit code" "$code" "$rc"
  if [ -n "$want_out" ]; then
    [[ "$out" == "$want_out"* ]] || kdv_fail "$name: stdout starts '${out%%$'\n'*}', not '$want_out'"
    [ -z "$err" ] || kdv_fail "$name: unexpected stderr: $err"
  else
    [ -z "$out" ] || kdv_fail "$name: wrote to stdout: $out"
    one_line "$name"
    [[ "$err" == *"$want_err"* ]] || kdv_fail "$name: stderr '$err' lacks '$want_err'"
  fi
done
run "$INSTALL" --help
[[ "$out" == *'man kormeldavinte-install'* ]] || kdv_fail "--help does not point to the manual page"
# --version as GNU programs print it: the copyright holder and the licence.
for bin in "$INSTALL" "$COMMAND"; do
  run "$bin" --version
  [[ "$out" == *$'\nCopyright (C) 2026 kormeldavinte-install developers\n'* ]] ||
    kdv_fail "$(basename "$bin") --version names no copyright holder: $out"
  [[ "$out" == *$'\nLizenz: Expat'* ]] || kdv_fail "$(basename "$bin") --version names no licence: $out"
done
# "--" alone ends the options and starts the program (here: no terminal).
run "$INSTALL" --
kdv_expect_eq "-- alone: exit code" 1 "$rc"
[[ "$err" == *Terminal* ]] || kdv_fail "-- alone was not taken as the end of the options: $err"
# The interpreter keeps the DOS command line: only a first --help,
# --version or /? is its own; a /C line is never read as options.
run "$COMMAND" /C ECHO --help
kdv_expect_eq "/C ECHO --help: exit code" 0 "$rc"
kdv_expect_eq "/C ECHO --help" "--help" "$(printf '%s' "$out" | tr -d '\r')"

# Output that cannot be written: a full device, a closed standard output.
for bin in "$INSTALL" "$COMMAND"; do
  for arg in --help --version; do
    name="$(basename "$bin") $arg"
    "$bin" "$arg" >/dev/full 2>"$T/err"
    rc=$?
    err=$(kdv_messages "$T/err")
    [ "$rc" -ne 0 ] || kdv_fail "$name > /dev/full: exit code 0"
    one_line "$name > /dev/full"
    [[ "$err" == "$(basename "$bin"): Schreibfehler"*"No space left on device" ]] ||
      kdv_fail "$name > /dev/full: stderr '$err'"
    "$bin" "$arg" >&- 2>"$T/err"
    rc=$?
    err=$(kdv_messages "$T/err")
    [ "$rc" -ne 0 ] || kdv_fail "$name with stdout closed: exit code 0"
    [[ "$err" == *"Schreibfehler"*"Bad file descriptor" ]] || kdv_fail "$name with stdout closed: stderr '$err'"
  done
done

# Start-up refusals, seen through the interpreter (the same start-up as the
# installer's, without a terminal). Each: exit code 1, one line.
mkdir -p "$T/start" "$T/home" "$T/c"
: >"$T/file"
cd "$T/start" || exit 1
refused() {  # expected text, then env assignments
  local want=$1
  shift
  run env -u XDG_DATA_HOME -u KORMELDAVINTE_STATE "$@" "$COMMAND" /C VER
  kdv_expect_eq "$* : exit code" 1 "$rc"
  one_line "$*"
  [[ "$err" == "kormeldavinte-command: "* ]] && kdv_message_match has "$want" "$T/err" ||
    kdv_fail "$*: stderr '$err' lacks '$want'"
}
refused "KORMELDAVINTE_DRIVE_C=$T/fehlt: Verzeichnis nicht gefunden" HOME="$T/home" KORMELDAVINTE_DRIVE_C="$T/fehlt"
refused "KORMELDAVINTE_DRIVE_D=$T/file: kein Verzeichnis" HOME="$T/home" KORMELDAVINTE_DRIVE_D="$T/file"
refused "KORMELDAVINTE_DRIVE_C setzen" -u HOME
refused "$T/file/kormeldavinte/C" HOME="$T/home" XDG_DATA_HOME="$T/file"
# A relative XDG_DATA_HOME is ignored: C: is below HOME, nothing appears
# below the working directory.
run env -u KORMELDAVINTE_STATE HOME="$T/home" XDG_DATA_HOME=daten "$COMMAND" /C VER
kdv_expect_eq "relative XDG_DATA_HOME: exit code" 0 "$rc"
[ -d "$T/home/.local/share/kormeldavinte/C" ] || kdv_fail "relative XDG_DATA_HOME: C: is not below HOME"
[ ! -e "$T/start/daten" ] || kdv_fail "relative XDG_DATA_HOME: C: was made below the working directory"
echo "options: all checks passed"
