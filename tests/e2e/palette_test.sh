#!/usr/bin/env bash
# The terminal's palette, from the bytes a session sends (recorded by
# script): under xterm-256color entries 0-15 are loaded once the terminal is
# taken, before any colour, colours are the short codes, and the terminal's
# own colours come back before the alternate screen is left on every way
# out: a normal end, an error end, an abort, SIGTERM, and a suspend (where
# the palette is loaded again on resume). KORMELDAVINTE_PALETTE=keep and
# tmux-256color (no ccc) leave the palette alone and keep the 256 colours.
source "$(dirname "$0")/lib.sh"
kdv_init palette
ECHO="$KDV_BUILD/e2e/kdv_keyecho"
LOG="$KDV_TMP/log"
[ -x "$ECHO" ] || kdv_fail "missing $ECHO"
command -v script >/dev/null || kdv_fail "script (util-linux) is missing"
command -v perl >/dev/null || kdv_fail "perl (package perl-base) is missing"

# kdv_keyecho under script in a fresh pane: TERM, then VAR=value pairs.
session() {
  local term=$1
  shift
  rm -f "$LOG"
  KDV_TERM=$term kdv_run "$@" script -qfec "exec $ECHO" "$LOG"
  kdv_wait_for "kdv_keyecho:"
  sleep 0.2
}
# kdv_keyecho's pid: script's one child.
echo_pid() { cat "/proc/$(kdv_pid)/task/$(kdv_pid)/children" | awk '{print $1}'; }
# In the order sent: L a palette load (its entry 0), R the palette reset, X
# leaving the alternate screen.
order() {
  perl -0777 -ne 'while (/(\e\]4;0;rgb:00\/00\/00\e\\)|(\e\]104\a)|(\e\[\?1049l)/g) { print $1 ? "L" : $2 ? "R" : "X" }' \
    "$LOG"
}
# Whether the load comes before the first colour (yellow on blue, the short codes).
loaded_first() {
  perl -0777 -ne 'my $l = index($_, "\e]4;15;"); my $c = index($_, "\e[93;44m");
                  exit !($l >= 0 && $c > $l && !/38;5;/)' "$LOG"
}
ends() {  # WHAT EXPECTED-CODE EXPECTED-ORDER
  kdv_expect_eq "exit code ($1)" "$2" "$(kdv_wait_exit)"
  kdv_expect_eq "palette loads and resets ($1)" "$3" "$(order)"
}

session xterm-256color
loaded_first || kdv_fail "no palette load before the first colour, or long colour codes"
kdv_keys q
ends "normal end" 0 LRX

session xterm-256color
kdv_keys x
ends "error end" 7 LRX

session xterm-256color
kdv_keys a
ends "abort" $((128 + 6)) LRX

session xterm-256color
kill -TERM "$(echo_pid)"
ends "SIGTERM" $((128 + 15)) LRX

session xterm-256color
pid=$(echo_pid)
kill -TSTP "$pid"
sleep 0.3
# script stops itself with its child: both go on.
kill -CONT "$pid" "$(kdv_pid)"
sleep 0.3
kdv_keys h
kdv_wait_for "#1 ch=104"
kdv_keys q
ends "suspend and resume" 0 LRXLRX

for choice in "KORMELDAVINTE_PALETTE=keep:xterm-256color" "unset:tmux-256color"; do
  setting=${choice%%:*} term=${choice#*:}
  if [ "$setting" = unset ]; then session "$term"; else session "$term" "$setting"; fi
  grep -qa $'\e\\[38;5;227' "$LOG" || kdv_fail "$setting, $term: not the 256 colours"
  kdv_keys q
  ends "$setting, $term" 0 X
done
echo "palette: ok"
