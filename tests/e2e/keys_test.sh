#!/usr/bin/env bash
# The terminal backend in a real terminal: keys as PC codes under several
# TERM values, colours, the bottom-right cell, the size notice, and the
# terminal restored on every way out.
source "$(dirname "$0")/lib.sh"
kdv_init keys
ECHO="$KDV_BUILD/e2e/kdv_keyecho"
[ -x "$ECHO" ] || kdv_fail "missing $ECHO"

count=0
# Sends one key and checks the line the echo program shows for it.
expect_key() {
  local expected=$1; shift
  count=$((count + 1))
  kdv_keys "$@"
  kdv_wait_for "#$count ch=" 5
  local line
  line=$(kdv_screen | grep -o "#$count ch=[0-9]* scan=[0-9]*")
  kdv_expect_eq "key $* (TERM=${KDV_TERM:-tmux-256color})" "#$count $expected" "$line"
}

for term in tmux-256color xterm-256color screen; do
  export KDV_TERM=$term
  kdv_run "$ECHO"
  kdv_wait_for "kdv_keyecho:"
  count=0
  expect_key "ch=0 scan=59" F1
  expect_key "ch=0 scan=84" S-F1
  expect_key "ch=0 scan=94" C-F1
  expect_key "ch=0 scan=104" M-F1
  expect_key "ch=0 scan=68" F10
  expect_key "ch=0 scan=35" M-h
  expect_key "ch=0 scan=129" M-0
  expect_key "ch=0 scan=115" C-Left
  expect_key "ch=0 scan=116" C-Right
  expect_key "ch=0 scan=81" PgDn
  expect_key "ch=0 scan=118" C-PgDn
  expect_key "ch=0 scan=71" Home
  expect_key "ch=0 scan=79" End
  expect_key "ch=0 scan=119" C-Home
  expect_key "ch=0 scan=72" Up
  expect_key "ch=0 scan=82" IC
  expect_key "ch=0 scan=83" DC
  expect_key "ch=0 scan=15" BTab
  expect_key "ch=27 scan=0" Escape
  expect_key "ch=132 scan=0" -l "ä"
  expect_key "ch=225 scan=0" -l "ß"
  expect_key "ch=13 scan=0" Enter
  expect_key "ch=8 scan=0" BSpace
  expect_key "ch=9 scan=0" Tab
  expect_key "ch=26 scan=0" C-z
  # The keypad (application mode, as the program sets it) types its characters.
  expect_key "ch=49 scan=0" KP1
  expect_key "ch=55 scan=0" KP7
  expect_key "ch=46 scan=0" KP.
  expect_key "ch=43 scan=0" KP+
  # Esc and a letter typed apart are two keys.
  count=$((count + 1)); kdv_keys Escape; kdv_wait_for "#$count ch=27 scan=0"
  expect_key "ch=104 scan=0" h
  kdv_keys q
  kdv_expect_eq "exit code after q (TERM=$term)" 0 "$(kdv_wait_exit)"
done
unset KDV_TERM

# Answers a terminal sends on its input (a colour, the device attributes, a
# mode, a graphics reply, a cursor position) are no keys: each is dropped
# whole, and the key typed after it is the next key shown.
send_bytes() { kdv_tmux send-keys -H $(printf '%s' "$1" | od -An -tx1); }
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
count=0
for report in $'\e]11;rgb:0000/0000/0000\a' $'\e]4;1;rgb:aaaa/0000/0000\e\\' $'\e_Gi=31;OK\e\\' \
  $'\eP1$r0m\e\\' $'\e[?65;1;2;6;7;8;9;15;18;21;22c' $'\e[?1036;2$y' $'\e[12;40R'; do
  send_bytes "$report"
  expect_key "ch=104 scan=0" h
done
kdv_keys q
kdv_expect_eq "exit code after the reports" 0 "$(kdv_wait_exit)"

# Keys typed while the program is busy (it reads nothing for two seconds):
# the first 15 wait, like the PC's keyboard buffer, the rest is lost. Text
# the terminal marks as pasted is kept whole.
typed=0123456789defghijklmnoprstuvw
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
kdv_keys b
kdv_wait_for "busy"
kdv_type "$typed"
kdv_wait_for "#16 ch=104 scan=0" 5
expect_after_busy() { count=$1; shift; expect_key "$@"; }
expect_after_busy 16 "ch=122 scan=0" z
kdv_keys b
kdv_wait_for "#18 ch=98"
kdv_tmux set-buffer "$typed"
kdv_tmux paste-buffer -p
kdv_wait_for "#47 ch=119 scan=0" 5
expect_after_busy 47 "ch=122 scan=0" z
kdv_keys q
kdv_expect_eq "exit code after the busy keys" 0 "$(kdv_wait_exit)"

# Colours, the bottom-right cell, restore after a normal end.
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
first=$(kdv_screen_colours | head -1)
case "$first" in
  *"38;5;227"*"48;5;19"*"kdv_keyecho:"*) ;;
  *) kdv_fail "title not yellow on blue: $(printf '%q' "$first")" ;;
esac
kdv_expect_eq "top row after writing the bottom-right cell" "kdv_keyecho: q ends, x ends with 7" "$(kdv_row 1 | sed 's/ *$//')"
kdv_expect_eq "bottom-right cell" "#" "$(kdv_row 25 | cut -c80)"
kdv_keys q
kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"
kdv_wait_gone "kdv_keyecho:"  # the alternate screen was left
stty_after=$(kdv_stty)
for flag in icanon echo isig icrnl opost; do
  kdv_mode_set "$flag" "$stty_after" || kdv_fail "terminal mode $flag not restored: $stty_after"
done
kdv_keys "echo shell-ok-\$((6*7))" Enter
kdv_wait_for "shell-ok-42"

# The monochrome adapter: no colours, by request or by NO_COLOR.
for setting in KORMELDAVINTE_ADAPTER=mono NO_COLOR=1; do
  kdv_run "$setting" "$ECHO"
  kdv_wait_for "kdv_keyecho:"
  first=$(kdv_screen_colours | head -1)
  case "$first" in
    *"38;5"*|*"48;5"*) kdv_fail "$setting: colours on a monochrome adapter: $(printf '%q' "$first")" ;;
  esac
  kdv_keys q
  kdv_expect_eq "exit code ($setting)" 0 "$(kdv_wait_exit)"
done

# A run-time stop: its exit code, and its report on the normal screen.
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
kdv_keys x
kdv_expect_eq "exit code after x" 7 "$(kdv_wait_exit)"
kdv_wait_for "kdv_keyecho: ended with x"

# Ctrl-C typed and SIGINT sent end the program as Ctrl-Break does.
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
kdv_keys C-c
kdv_expect_eq "exit code after Ctrl-C" 255 "$(kdv_wait_exit)"
kdv_mode_set icanon "$(kdv_stty)" || kdv_fail "not restored after Ctrl-C"
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
kill -INT "$(kdv_pid)"
kdv_expect_eq "exit code after SIGINT" 255 "$(kdv_wait_exit)"

# Terminating signals, also those nobody expects: restored terminal, 128 + signal.
for sig in TERM:143 HUP:129 QUIT:131 USR1:138 USR2:140 ALRM:142 VTALRM:154 PROF:155 XCPU:152 TRAP:133 SYS:159 \
  STKFLT:144 PIPE:141 PWR:158 RTMIN:162 RTMAX:192; do
  kdv_run "$ECHO"
  kdv_wait_for "kdv_keyecho:"
  kill -"${sig%%:*}" "$(kdv_pid)"
  kdv_expect_eq "exit code after SIG${sig%%:*}" "${sig##*:}" "$(kdv_wait_exit)"
  kdv_wait_gone "kdv_keyecho:"
  kdv_mode_set icanon "$(kdv_stty)" || kdv_fail "not restored after SIG${sig%%:*}"
done

# A crash: the terminal is restored, then the program dies of the signal.
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
kdv_keys a
kdv_expect_eq "exit code after abort" 134 "$(kdv_wait_exit)"
kdv_wait_gone "kdv_keyecho:"
kdv_mode_set icanon "$(kdv_stty)" || kdv_fail "not restored after abort"

# A running child is ended with the program, even one that ignores SIGTERM.
for sig in TERM:143 USR1:138 ALRM:142; do
  kdv_run "$ECHO"
  kdv_wait_for "kdv_keyecho:"
  kdv_keys c
  kdv_wait_for "child="
  child=$(kdv_screen | grep -o 'child=[0-9]*' | cut -d= -f2)
  kill -0 "$child" 2>/dev/null || kdv_fail "child $child not running"
  kill -"${sig%%:*}" "$(kdv_pid)"
  kdv_expect_eq "exit code after SIG${sig%%:*} with a child" "${sig##*:}" "$(kdv_wait_exit)"
  for i in $(seq 1 40); do kill -0 "$child" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$child" 2>/dev/null && kdv_fail "child $child left behind by SIG${sig%%:*}"
done

# SIGXFSZ is no reason to end: the write past the limit fails instead.
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
kill -XFSZ "$(kdv_pid)"
count=0
expect_key "ch=104 scan=0" h
kdv_keys q
kdv_expect_eq "exit code after SIGXFSZ" 0 "$(kdv_wait_exit)"

# Suspended from outside: the normal screen while stopped, repainted on resume.
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
kdv_keys F2
kdv_wait_for "#1 ch=0 scan=60"
kill -TSTP "$(kdv_pid)"
kdv_wait_gone "kdv_keyecho:"
kill -CONT "$(kdv_pid)"
kdv_wait_for "kdv_keyecho:"
kdv_wait_for "#1 ch=0 scan=60"
expect_key_after_resume() { count=1; expect_key "$@"; }
expect_key_after_resume "ch=0 scan=61" F3

# Too small a terminal: a notice until it is large enough again; keys typed
# behind it do not act.
kdv_resize 60 20
kdv_wait_for "Bitte das Terminal auf mindestens"
kdv_wait_for "Strg+C beendet das Programm."
kdv_wait_gone "kdv_keyecho:"
kdv_keys F4 q
sleep 0.3
[ -f "$KDV_TMP/exit" ] && kdv_fail "a key acted behind the size notice"
kdv_resize 100 30
kdv_wait_for "kdv_keyecho:"
kdv_wait_for "#2 ch=0 scan=61"
kdv_wait_gone "Bitte das Terminal"
expect_key_after_notice() { count=2; expect_key "$@"; }
expect_key_after_notice "ch=0 scan=63" F5
kdv_keys q
kdv_expect_eq "exit code after resize" 0 "$(kdv_wait_exit)"
# Ctrl-C behind the notice ends the program at once.
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
kdv_resize 60 20
kdv_wait_for "Strg+C beendet das Programm."
kdv_keys C-c
kdv_expect_eq "exit code after Ctrl-C behind the notice" 255 "$(kdv_wait_exit)"

# Shrunk and grown back while the program is busy: the whole screen comes back.
kdv_run "$ECHO"
kdv_wait_for "kdv_keyecho:"
kdv_keys b
kdv_wait_for "busy"
kdv_resize 80 18
sleep 0.2
kdv_resize 80 25
kdv_wait_for "done" 5
sleep 0.3
kdv_expect_eq "bottom-right cell after a resize while busy" "#" "$(kdv_row 25 | cut -c80)"
kdv_expect_eq "top row after a resize while busy" "kdv_keyecho: q ends, x ends with 7" "$(kdv_row 1 | sed 's/ *$//')"
kdv_keys q
kdv_expect_eq "exit code after the busy resize" 0 "$(kdv_wait_exit)"

# No terminal, or a dumb one: one line on stderr, exit code 1.
out=$("$ECHO" </dev/null 2>&1 >/dev/null); code=$?
kdv_expect_eq "exit code without a terminal" 1 "$code"
[ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || kdv_fail "expected one line, got: $out"
kdv_run TERM=dumb "$ECHO"
kdv_expect_eq "exit code with TERM=dumb" 1 "$(kdv_wait_exit)"
# Glass and hard-copy terminals cannot place the cursor: refused alike.
for term in glasstty lpr tty33; do
  infocmp "$term" >/dev/null 2>&1 || kdv_fail "no terminfo entry for $term (Debian package ncurses-term)"
  kdv_run TERM=$term "$ECHO"
  kdv_expect_eq "exit code with TERM=$term" 1 "$(kdv_wait_exit)"
  kdv_wait_for "TERM=$term setzt keinen Cursor" 5
done

echo "keys_test: ok"
