#!/usr/bin/env bash
# The terminal's palette and Alt modes, from the bytes a session sends
# (recorded by kdv_answer, a terminal that answers the program's questions:
# each palette entry n with a colour of its own, xterm's Alt modes 1036 and
# 1039 as reset). Under xterm-256color entries 0-15 are asked, loaded once
# the terminal has answered, before any colour, colours are the short
# codes, and every entry is set back to exactly the colour it answered
# before the alternate screen is left on every way out: a normal end, an
# error end, an abort, SIGTERM, and a suspend (where the palette is loaded
# again on resume). The Alt modes are set while the program runs and reset
# with it. A terminal that answers no colour keeps its table (no entry set)
# and gets the 256 colours, or 24-bit colour with COLORTERM=truecolor;
# KORMELDAVINTE_PALETTE=keep and tmux-256color (no ccc) leave the palette
# alone and do not ask.
source "$(dirname "$0")/lib.sh"
kdv_init palette
ECHO="$KDV_BUILD/e2e/kdv_keyecho"
ANSWER="$KDV_BUILD/e2e/kdv_answer"
LOG="$KDV_TMP/log"
[ -x "$ECHO" ] || kdv_fail "missing $ECHO"
[ -x "$ANSWER" ] || kdv_fail "missing $ANSWER"
command -v perl >/dev/null || kdv_fail "perl (package perl-base) is missing"

# kdv_keyecho under kdv_answer in a fresh pane: TERM, what the terminal
# answers ("--colours --modes", or less), then VAR=value pairs.
session() {
  local term=$1 answers=$2
  shift 2
  rm -f "$LOG"
  # shellcheck disable=SC2086
  KDV_TERM=$term kdv_run "$@" "$ANSWER" $answers "$LOG" "$ECHO"
  kdv_wait_for "kdv_keyecho:"
  sleep 0.2
}
# kdv_keyecho's pid: kdv_answer's one child.
echo_pid() { cat "/proc/$(kdv_pid)/task/$(kdv_pid)/children" | awk '{print $1}'; }
# In the order sent: Q the question for entry 0, L a palette load (its
# entry 0), R entry 0 set back to what the terminal answered, A the Alt mode
# 1036 set, a reset, X leaving the alternate screen.
order() {
  perl -0777 -ne 'while (/(\e\]4;0;\?\e\\)|(\e\]4;0;rgb:00\/00\/00\e\\)|(\e\]4;0;rgb:0000\/1010\/2020\e\\)|(\e\[\?1036h)|(\e\[\?1036l)|(\e\[\?1049l)/g) {
                    print $1 ? "Q" : $2 ? "L" : $3 ? "R" : $4 ? "A" : $5 ? "a" : "X" }' "$LOG"
}
# Whether the load comes before the first colour (yellow on blue, the short codes).
loaded_first() {
  perl -0777 -ne 'my $l = index($_, "\e]4;15;"); my $c = index($_, "\e[93;44m");
                  exit !($l >= 0 && $c > $l && !/38;5;/)' "$LOG"
}
# Every entry set back to exactly its own answer, once per leave.
all_back() {
  perl -0777 -ne 'for my $n (0..15) { my $h = sprintf("%02x%02x/%02x%02x/%02x%02x", $n, $n, $n+16, $n+16, $n+32, $n+32);
                  exit 1 unless /\e\]4;$n;rgb:$h\e\\/ } exit 0' "$LOG"
}
ends() {  # WHAT EXPECTED-CODE EXPECTED-ORDER
  kdv_expect_eq "exit code ($1)" "$2" "$(kdv_wait_exit)"
  kdv_expect_eq "palette and Alt mode, set and reset ($1)" "$3" "$(order)"
}

session xterm-256color "--colours --modes"
loaded_first || kdv_fail "no palette load before the first colour, or long colour codes"
kdv_keys q
ends "normal end" 0 QALaRX
all_back || kdv_fail "not every entry set back to its own colour"

session xterm-256color "--colours --modes"
kdv_keys x
ends "error end" 7 QALaRX

session xterm-256color "--colours --modes"
kdv_keys a
ends "abort" $((128 + 6)) QALaRX

session xterm-256color "--colours --modes"
kill -TERM "$(echo_pid)"
ends "SIGTERM" $((128 + 15)) QALaRX

session xterm-256color "--colours --modes"
pid=$(echo_pid)
kill -TSTP "$pid"
sleep 0.3
kill -CONT "$pid"
sleep 0.3
kdv_keys h
kdv_wait_for "#1 ch=104"
kdv_keys q
ends "suspend and resume" 0 QALaRXALaRX

# A terminal that answers no colour: its table is left alone, the colours
# are the nearest of 256 or, where it takes them, 24-bit; the Alt mode is
# still set where it answers that.
session xterm-256color "--modes"
grep -qa $'\e\\[38;5;227' "$LOG" || kdv_fail "no colour answers: not the 256 colours"
kdv_keys q
ends "no colour answers" 0 QAaX
session xterm-256color "" COLORTERM=truecolor
grep -qa '38;2;255;255;85[;m]' "$LOG" || kdv_fail "COLORTERM=truecolor: not the exact yellow in 24 bits"
kdv_keys q
ends "COLORTERM=truecolor, nothing answered" 0 QX
for choice in "KORMELDAVINTE_PALETTE=keep:xterm-256color" "unset:tmux-256color"; do
  setting=${choice%%:*} term=${choice#*:}
  if [ "$setting" = unset ]; then session "$term" "--colours"; else session "$term" "--colours" "$setting"; fi
  grep -qa $'\e\\[38;5;227' "$LOG" || kdv_fail "$setting, $term: not the 256 colours"
  kdv_keys q
  ends "$setting, $term" 0 X
done
echo "palette: ok"
