#!/usr/bin/env bash
# The command interpreter typed by hand in a UTF-8 terminal: its German texts
# are readable (code page 437 translated), the words may be separate
# arguments, and the interactive prompt follows CD and drive changes.
set -u

BUILD=${KDV_BUILD:?KDV_BUILD names the build directory}
BIN="$BUILD/kormeldavinte-command"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kdv-command-e2e-XXXXXX")
SOCKET="kdv-command-$$"
FAILED=0

cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  FAILED=1
}

screen_text() { tmux -L "$SOCKET" capture-pane -p 2>/dev/null; }

wait_for_screen() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    screen_text | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

mkdir -p "$WORK/a" "$WORK/c/WQZ7"
printf 'Gr\x94\xe1e\r\n' >"$WORK/a/QZ7.DOC"

tmux -L "$SOCKET" new-session -d -x 80 -y 25 \
  "cd '$WORK/a' && env -i LANG=C.UTF-8 TERM=xterm-256color KORMELDAVINTE_DRIVE_C='$WORK/c' bash --norc --noprofile"
wait_for_screen "bash-" 10 || fail "the shell did not start"
tmux -L "$SOCKET" send-keys "'$BIN' /C DIR C:\\ ; echo rc=\$?" Enter
wait_for_screen "rc=0" 10 || fail "DIR did not finish with exit code 0"
screen_text | grep -qF "Datenträger in Laufwerk C hat keine Bezeichnung" || fail "the umlaut of the DIR header is not readable"
screen_text | grep -qF "WQZ7         <VERZ>" || fail "DIR does not list WQZ7"

tmux -L "$SOCKET" send-keys "clear; '$BIN' /C TYPE QZ7.DOC" Enter
wait_for_screen "Größe" 10 || fail "TYPE did not show code page 437 text as UTF-8"

tmux -L "$SOCKET" send-keys "clear; '$BIN'" Enter
wait_for_screen 'A:\>' 10 || fail "no interactive prompt"
tmux -L "$SOCKET" send-keys 'CD C:\WQZ7' Enter 'C:' Enter
wait_for_screen 'C:\WQZ7>' 10 || fail "the prompt does not follow CD and the drive change"
tmux -L "$SOCKET" send-keys 'MD Müll' Enter 'EXIT' Enter "echo done=\$?" Enter
wait_for_screen "done=0" 10 || fail "EXIT did not end the interpreter"
[ -d "$WORK/c/WQZ7/MÜLL" ] || fail "MD with an umlaut typed in UTF-8 did not create MÜLL"

if [ $FAILED -ne 0 ]; then
  echo "--- screen"
  screen_text
fi
exit $FAILED
