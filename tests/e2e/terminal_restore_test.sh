#!/usr/bin/env bash
# The terminal given back exactly as it was found, on every way out: every
# mode of `stty -g` (also unusual ones, which a reset to sane defaults would
# lose), the normal screen, the cursor shown; the program's own modes while
# it runs, and again after a suspend; on a terminal without an alternate
# screen the shell goes on at the bottom-left, on a line of its own.
source "$(dirname "$0")/lib.sh"
kdv_init restore
ECHO="$KDV_BUILD/e2e/kdv_keyecho"
[ -x "$ECHO" ] || kdv_fail "missing $ECHO"

# Modes no terminal starts with, so that only an exact restore brings them back.
UNUSUAL="tab3 -ixon -echoctl echonl -imaxbel"

# Starts the echo program after setting the unusual modes; the modes it
# found are in $KDV_TMP/before.
start() {
  kdv_run "$@" sh -c 'stty $1 && stty -g > "$2" && exec "$3"' sh "$UNUSUAL" "$KDV_TMP/before" "$ECHO"
  kdv_wait_for "kdv_keyecho:"
}

pane_modes() { stty "$@" < "$(kdv_tmux display -p '#{pane_tty}')"; }

# While it runs: keys byte by byte and unechoed, Ctrl-C and flow control
# keys as plain bytes, carriage returns and line feeds untranslated, tabs
# not expanded.
expect_program_modes() {
  local what=$1 modes flag
  modes=$(pane_modes -a)
  for flag in -icanon -isig -iexten -echo -echonl -ixon -icrnl -inlcr -igncr -brkint -onlcr noflsh tab0; do
    kdv_mode_set "$flag" "$modes" || kdv_fail "$what: $flag is not set while running: $modes"
  done
  grep -qE 'min = 1;' <<<"$modes" && grep -qE 'time = 0;' <<<"$modes" || kdv_fail "$what: not min 1, time 0: $modes"
}

expect_given_back() {
  local what=$1
  kdv_expect_eq "$what: every terminal mode as found" "$(cat "$KDV_TMP/before")" "$(kdv_stty_saved)"
  kdv_expect_eq "$what: alternate screen" 0 "$(kdv_tmux display -p '#{alternate_on}')"
  kdv_expect_eq "$what: cursor visible" 1 "$(kdv_tmux display -p '#{cursor_flag}')"
}

# The normal end, the program's error end, a typed Ctrl-C, a terminating
# signal and a crash.
for way in "q:0" "x:7" "C-c:255" "TERM:143" "abort:134"; do
  key=${way%%:*} code=${way##*:}
  start
  expect_program_modes "before $key"
  case "$key" in
    TERM) kill -TERM "$(kdv_pid)" ;;
    abort) kdv_keys a ;;
    *) kdv_keys "$key" ;;
  esac
  kdv_expect_eq "exit code after $key" "$code" "$(kdv_wait_exit)"
  expect_given_back "after $key"
done

# A suspend from outside gives the terminal back while stopped and takes it
# again on resume.
start
pid=$(kdv_pid)
kill -TSTP "$pid"
for i in $(seq 1 100); do
  [ "$(pane_modes -g)" = "$(cat "$KDV_TMP/before")" ] && [ "$(kdv_tmux display -p '#{alternate_on}')" = 0 ] && break
  sleep 0.05
done
kdv_expect_eq "stopped: every terminal mode as found" "$(cat "$KDV_TMP/before")" "$(pane_modes -g)"
kdv_expect_eq "stopped: alternate screen" 0 "$(kdv_tmux display -p '#{alternate_on}')"
kdv_expect_eq "stopped: cursor visible" 1 "$(kdv_tmux display -p '#{cursor_flag}')"
kill -CONT "$pid"
kdv_wait_for "kdv_keyecho:"
kdv_expect_eq "resumed: alternate screen" 1 "$(kdv_tmux display -p '#{alternate_on}')"
expect_program_modes "resumed"
kdv_keys q
kdv_expect_eq "exit code after the resume" 0 "$(kdv_wait_exit)"
expect_given_back "after the resume"

# Without an alternate screen the program's last screen stays; the shell's
# prompt comes on the bottom row, which was cleared (the program's cell in
# its bottom-right corner is gone), not over the top of that screen.
start TERM=vt220
kdv_keys q
kdv_expect_eq "exit code under vt220" 0 "$(kdv_wait_exit)"
for i in $(seq 1 100); do
  [ "$(kdv_tmux display -p '#{cursor_x}')" = 2 ] && break  # the shell's prompt "$ " is out
  sleep 0.05
done
kdv_expect_eq "vt220: the shell on the bottom row" 24 "$(kdv_tmux display -p '#{cursor_y}')"
kdv_expect_eq "vt220: the bottom row cleared for it" '$' "$(kdv_row 25 | sed 's/ *$//')"
kdv_expect_eq "vt220: the last screen above it" "kdv_keyecho: q ends, x ends with 7" "$(kdv_row 1 | sed 's/ *$//')"
kdv_expect_eq "vt220: every terminal mode as found" "$(cat "$KDV_TMP/before")" "$(kdv_stty_saved)"
echo "terminal restore: ok"
