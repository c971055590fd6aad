#!/usr/bin/env bash
# Esc during printing, typed in a real terminal: pressed while the third line
# of a document is out (during the line's wait), it stops printing after that
# line, not after the next one. Also Esc and N typed 100 ms apart during a
# line's wait stay two keys: the question comes, and N answers it.
source "$(dirname "$0")/flows_lib.sh"
flows_init print-esc
flows_drives
for i in $(seq 1 12); do printf 'Zeile %d der Anmeldung\r\n' "$i"; done > "$A/REGISTER.TXT"

# Lines in the printer file since the current job began (the file is appended to).
BASE=0
lines_all() { if [ -e "$LPT" ]; then tr -cd '\n' < "$LPT" | wc -c; else echo 0; fi; }
lines_printed() { echo $(($(lines_all) - BASE)); }

# Starts printing the registration form without page pauses, waits until
# $1 lines are out.
print_until() {
  flows_print_prompt r
  kdv_keys Space
  local i
  for i in $(seq 1 200); do
    [ "$(lines_printed)" -ge "$1" ] && return 0
    sleep 0.02
  done
  kdv_fail "the printer file did not reach $1 lines"
}

flows_start
title_screen=$(flows_screen)
print_until 3
kdv_keys Escape
kdv_wait_for "Weiter? (J/N)" 5
kdv_expect_eq "lines printed when Esc during line 3 took effect" 3 "$(lines_printed)"
kdv_keys n
flows_wait_screen "$title_screen" "the main screen after N"
kdv_expect_eq "lines printed after N" 3 "$(lines_printed)"

# Esc, then N 100 ms later, both while a line waits.
BASE=$(lines_all)
print_until 2
kdv_keys Escape
sleep 0.1  # the point: N typed well after Esc, not with it
kdv_keys n
# The question comes and N, already typed, answers it at once (taken as one
# Alt+N, printing would go on to the end).
flows_wait_screen "$title_screen" "the main screen after Esc and N"
kdv_expect_eq "lines printed after Esc and N typed apart" 2 "$(lines_printed)"
kdv_keys e
kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"
echo "print esc: ok"
