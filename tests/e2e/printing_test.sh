#!/usr/bin/env bash
# Printing from the menu in a real terminal: a short document to a printer
# file, byte for byte, without and with page pauses; no printer configured
# (the readiness query); a printer command that gives up in the middle of a
# document (the run-time error stop, reported after the terminal is restored).
source "$(dirname "$0")/flows_lib.sh"
flows_init printing

expect_at() { kdv_expect_eq "$1" "$4" "$(flows_cells "$2" "$3" ${#4})"; }
expect_corners() {  # WHAT LEFT TOP RIGHT BOTTOM CHARS
  local chars=$6
  expect_at "$1 top-left corner" "$2" "$3" "${chars:0:1}"
  expect_at "$1 top-right corner" "$4" "$3" "${chars:1:1}"
  expect_at "$1 bottom-left corner" "$2" "$5" "${chars:2:1}"
  expect_at "$1 bottom-right corner" "$4" "$5" "${chars:3:1}"
}
# Waits until the printer file holds exactly the bytes of file EXPECTED.
wait_printed() {
  local i
  for i in $(seq 1 200); do
    cmp -s "$2" "$LPT" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "FAIL: $1: printer output differs; expected:" >&2
  od -c "$2" >&2
  echo "got:" >&2
  od -c "$LPT" >&2 2>/dev/null || echo "(no printer file)" >&2
  exit 1
}

# A short document in code page 437 (ü is 0x81, ö 0x94, ß 0xE1) with an empty
# line as REGISTER.TXT, the document the Registrierung drop-down prints.
flows_drives
printf 'Anmeldung zur Registrierung\r\nGr\x81\xe1e aus Quarzhausen\r\nGr\x94\xe1e: 1\r\n\r\n  Ende.\r\n' > "$A/REGISTER.TXT"
expected="$FLOWS_TMP/expected"
{ printf ' '; cat "$A/REGISTER.TXT"; } > "$expected"

flows_start
title_screen=$(flows_screen)
kdv_keys r
kdv_wait_for "Drucken"
kdv_keys d
kdv_wait_for "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"
expect_corners "question box" 12 9 68 13 "╔╗╚╝"
expect_at "question" 15 11 "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"
[ ! -e "$LPT" ] || kdv_fail "the printer file exists before anything was printed"
kdv_keys x
sleep 0.2  # a key that must change nothing shows nothing to wait for: time to do harm
kdv_wait_for "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"
kdv_keys n
kdv_wait_for "Bitte den Drucker einschalten!"
expect_corners "switch-on box" 22 10 58 14 "╔╗╚╝"
expect_at "switch-on text 1" 25 11 "Bitte den Drucker einschalten!"
expect_at "switch-on text 2" 30 12 "Abbrechen mit [Esc]"
expect_at "switch-on text 3" 25 13 "Weiter mit irgendeiner Taste..."
kdv_keys Space
kdv_wait_for " Druck läuft ..."
expect_at "printing status" 33 12 " Druck läuft ..."
expect_at "printing hint" 30 13 "Unterbrechen mit [Esc]"
wait_printed "a short document without pauses" "$expected"
flows_wait_screen "$title_screen" "the title screen after printing"

# With page pauses: the page-change box also follows the last (short) page.
# The printer file is appended to.
kdv_keys r
kdv_wait_for "Drucken"
kdv_keys d
kdv_wait_for "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"
kdv_keys j
kdv_wait_for "Bitte den Drucker einschalten!"
kdv_keys Enter
kdv_wait_for "Bitte ein neues Blatt einlegen!" 10
expect_corners "page-change box" 22 11 58 15 "╔╗╚╝"
expect_at "page-change text 1" 26 12 "Bitte ein neues Blatt einlegen!"
expect_at "page-change text 2" 26 13 "Weiter mit irgendeiner Taste..."
expect_at "page-change text 3" 26 14 "     Abbrechen mit [Esc]..."
{ cat "$expected"; cat "$expected"; } > "$expected.twice"
wait_printed "the second job, appended" "$expected.twice"
kdv_keys Space
flows_wait_screen "$title_screen" "the title screen after the page-change box"
kdv_keys e
kdv_expect_eq "exit code after printing" 0 "$(kdv_wait_exit)"

# No printer configured: the readiness query at (6, 19); J asks again, N gives up.
flows_drives
flows_start KORMELDAVINTE_LPT1=
title_screen=$(flows_screen)
flows_print_prompt r
kdv_keys Space
query="Drucker nicht betriebsbereit! Bitte einschalten. Fertig (J/N)?"
kdv_wait_for "$query"
width=$((${#query} + 5))
expect_corners "not-ready box" 6 19 $((6 + width + 1)) 21 "┌┐└┘"
expect_at "not-ready text" 7 20 "$(printf '%*s' $(( (width - ${#query}) / 2 )) '')$query"
# Esc and Enter change nothing, J asks again: the same screen either way,
# so each is given time to do harm before the screen is looked at.
kdv_keys Escape Enter
sleep 0.3
kdv_wait_for "$query"
kdv_keys j
sleep 0.3
kdv_wait_for "$query"
kdv_keys n
flows_wait_screen "$title_screen" "the title screen after giving up"
kdv_keys e
kdv_expect_eq "exit code without a printer" 0 "$(kdv_wait_exit)"

# A printer command that stops reading after 5 bytes: the next line cannot be
# written, and the program ends with the write-fault error, reported on the
# normal screen after the terminal was restored, with a second line that
# names the printer and the host's reason.
flows_drives
flows_start KORMELDAVINTE_LPT1="|head -c 5 >/dev/null"
flows_print_prompt r
kdv_keys Space
kdv_expect_eq "exit code after the printer gave up" 160 "$(kdv_wait_exit 20)"
kdv_wait_for "Laufzeitfehler 160"
# Only the report and then the shell's prompt: nothing of the program's screen.
report=$(flows_screen | grep -v '^$')
kdv_expect_eq "the shell's prompt after the report" '$' "$(sed -n 3p <<<"$report")"
kdv_expect_eq "lines on the screen after the error stop" 3 "$(wc -l <<<"$report")"
kdv_expect_eq "the report" "Laufzeitfehler 160 (Schreibfehler am Gerät) bei PrintDocument" "$(sed -n 1p <<<"$report")"
kdv_expect_eq "the printer's reason" "KORMELDAVINTE_LPT1=|head -c 5 >/dev/null: Broken pipe" "$(sed -n 2p <<<"$report")"
kdv_expect_eq "alternate screen after the error stop" 0 "$(kdv_tmux display -p '#{alternate_on}')"
kdv_expect_eq "cursor shown after the error stop" 1 "$(kdv_tmux display -p '#{cursor_flag}')"
flows_expect_restored "after the error stop"
echo "printing: ok"
