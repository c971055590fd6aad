#!/usr/bin/env bash
# The terminal's cursor stands where the PC's cursor stands on every screen,
# shown or hidden: behind the highlighted title of the menu bar, on the
# highlighted item of a drop-down, on the drive letter, in the directory
# field, behind a question; hiding and showing stay as the PC has them.
source "$(dirname "$0")/flows_lib.sh"
flows_init cursor
flows_drives

# WHAT COL ROW VISIBLE: waits (bounded) until the pane's cursor is there.
expect_cursor() {
  local got="" i
  for i in $(seq 1 40); do
    got=$(flows_cursor)
    [ "$got" = "$2 $3 $4" ] && return 0
    sleep 0.05
  done
  kdv_fail "$1: the cursor is at '$got' (column row visible), expected '$2 $3 $4'"
}

flows_start
expect_cursor "main screen, Programm highlighted" 18 2 0
kdv_keys Right
expect_cursor "main screen, Anleitung highlighted" 20 2 0
kdv_keys Left P
kdv_wait_for "Installieren"
expect_cursor "drop-down of Programm" 20 4 0
kdv_keys Right
kdv_wait_for "Lesen"
expect_cursor "drop-down of Anleitung" 31 4 0
kdv_keys Down
expect_cursor "drop-down of Anleitung, Drucken" 31 5 0
flows_esc
kdv_keys Home P Enter
kdv_wait_for "Geben Sie bitte das Laufwerk an"
expect_cursor "drive dialog" 44 15 1
kdv_keys Enter
kdv_wait_for "[ Verzeichnis: ]"
expect_cursor "directory field" 27 18 1
kdv_keys Left Left
expect_cursor "directory field, two to the left" 25 18 1
kdv_keys M-h
kdv_wait_for "Tasten im Eingabefeld"
expect_cursor "help window" 14 8 0
flows_esc
kdv_wait_gone "Tasten im Eingabefeld"
expect_cursor "directory field after the help" 25 18 1
kdv_keys Enter
kdv_wait_for "Alles klar"
expect_cursor "confirmation" 49 23 0
kdv_keys N
kdv_wait_gone "Alles klar"
expect_cursor "directory field after N, behind the text" 27 18 1
flows_esc
kdv_wait_gone "[ Verzeichnis: ]"
kdv_keys A Enter
kdv_wait_for "Bedienung:"
expect_cursor "viewer" 2 22 0
flows_esc
kdv_wait_gone "Bedienung:"
kdv_keys A D
kdv_wait_for "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"
expect_cursor "print question" 66 11 0
kdv_keys N
kdv_wait_for "Bitte den Drucker einschalten!"
expect_cursor "switch-on prompt" 56 13 0
flows_esc
kdv_wait_gone "Bitte den Drucker einschalten!"
kdv_keys E
kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"
echo "cursor: ok"
