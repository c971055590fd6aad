#!/usr/bin/env bash
# Printing from the menu in a real terminal: to a file target (the bytes
# arrive unchanged), without a printer (the not-ready question), and to a
# command that fails in the middle of a document (the run-time error report
# on a restored terminal).
set -u

BUILD=${KDV_BUILD:?KDV_BUILD names the build directory}
BIN="$BUILD/kormeldavinte-install"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kdv-print-e2e-XXXXXX")
SOCKET=""
SOCKETS=()
FAILED=0

cleanup() {
  local s
  for s in "${SOCKETS[@]}"; do tmux -L "$s" kill-server 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  FAILED=1
}

# A start directory with the distribution and a short registration form of
# our own (code page 437, CR LF): "Größe" holds 0x94 and 0xE1.
make_start() {
  local dir="$WORK/$1"
  mkdir -p "$dir" "$WORK/$1-c"
  cp "$BUILD"/dist/* "$dir"/
  printf 'Anmeldung\r\nName: ________\r\nGr\x94\xe1e: 1\r\n\r\n   Ende des Formulars\r\n' >"$dir/REGISTER.TXT"
  echo "$dir"
}

# Starts the installer in a detached 80 x 25 pane; $2 is the LPT1 target
# ("-" for none). The exit code lands in $dir.exit.
start_installer() {
  local dir=$1 target=$2
  local lpt="KORMELDAVINTE_LPT1='$target'"
  [ "$target" = "-" ] && lpt="-u KORMELDAVINTE_LPT1"
  # A server of its own for every run: a server that is still shutting down
  # must not take the next session with it.
  [ -n "$SOCKET" ] && tmux -L "$SOCKET" kill-server 2>/dev/null
  SOCKET="kdv-print-$$-${#SOCKETS[@]}"
  SOCKETS+=("$SOCKET")
  tmux -L "$SOCKET" new-session -d -x 80 -y 25 \
    "cd '$dir' && env $lpt KORMELDAVINTE_DRIVE_C='$dir-c' TERM=xterm-256color '$BIN'; echo \$? >'$dir.exit'; sleep 60"
  wait_for_screen "Programm" 10 || fail "the main menu did not appear"
}

screen_text() { tmux -L "$SOCKET" capture-pane -p 2>/dev/null; }

# Waits until the pane shows $1, at most $2 seconds.
wait_for_screen() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    screen_text | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

wait_for_file() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

keys() { tmux -L "$SOCKET" send-keys "$@"; }

# 1. A file target receives the readiness blank and the document unchanged.
dir=$(make_start file)
start_installer "$dir" "$WORK/lpt1.prn"
keys R
sleep 0.3
keys D
wait_for_screen "Soll der Drucker beim Seitenwechsel anhalten? (J/N)" 5 || fail "no page question"
keys n
wait_for_screen "Bitte den Drucker einschalten!" 5 || fail "no switch-on prompt"
keys Space
wait_for_screen "Druck läuft ..." 5 || fail "no status while printing"
expected="$WORK/expected.prn"
{ printf ' '; cat "$dir/REGISTER.TXT"; } >"$expected"
for ((i = 0; i < 100; i++)); do
  cmp -s "$expected" "$WORK/lpt1.prn" && break
  sleep 0.1
done
cmp "$expected" "$WORK/lpt1.prn" || fail "the printed bytes differ from the document"
wait_for_screen "Installationsprogramm" 5 || fail "the main screen did not come back"
keys E
wait_for_file "$dir.exit" 10 || fail "the installer did not end"
[ "$(cat "$dir.exit" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$dir.exit" 2>/dev/null) after Ende"

# 2. Without a printer the not-ready question appears; N prints nothing.
dir=$(make_start none)
start_installer "$dir" -
keys R
sleep 0.3
keys D
wait_for_screen "(J/N)" 5 || fail "no page question"
keys n
wait_for_screen "Bitte den Drucker einschalten!" 5 || fail "no switch-on prompt"
keys Space
wait_for_screen "Drucker nicht betriebsbereit! Bitte einschalten. Fertig (J/N)?" 5 ||
  fail "no not-ready question without a printer"
row19=$(screen_text | sed -n 19p)
[[ "${row19:5:1}" == "┌" ]] || fail "the not-ready question is not at column 6, row 19: '$row19'"
keys j
wait_for_screen "Drucker nicht betriebsbereit!" 5 || fail "J did not test the printer again"
keys N
wait_for_screen "Installationsprogramm" 5 || fail "the main screen did not come back after N"
keys E
wait_for_file "$dir.exit" 10 || fail "the installer did not end"
[ "$(cat "$dir.exit" 2>/dev/null)" = 0 ] || fail "exit code $(cat "$dir.exit" 2>/dev/null) after Ende"

# 3. A command that stops reading after the first line: the next write ends
# the program with run-time error 160, and the terminal is usable again.
dir=$(make_start broken)
start_installer "$dir" "|head -c 12 >/dev/null"
keys R
sleep 0.3
keys D
wait_for_screen "(J/N)" 5 || fail "no page question"
keys n
wait_for_screen "Bitte den Drucker einschalten!" 5 || fail "no switch-on prompt"
keys Space
wait_for_file "$dir.exit" 15 || fail "the failing printer did not end the program"
[ "$(cat "$dir.exit" 2>/dev/null)" = 160 ] || fail "exit code $(cat "$dir.exit" 2>/dev/null), not 160"
wait_for_screen "160" 5 || fail "no run-time error report on the screen"
[ "$(tmux -L "$SOCKET" display -p '#{alternate_on}')" = 0 ] || fail "the terminal is still in the installer's screen"
[ "$(tmux -L "$SOCKET" display -p '#{cursor_flag}')" = 1 ] || fail "the cursor stays hidden"

[ "$FAILED" = 0 ] && echo "print_test: ok"
exit "$FAILED"
