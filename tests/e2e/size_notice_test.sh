#!/usr/bin/env bash
# Keys typed behind the size notice never act, also when the terminal is
# enlarged the moment after: an Esc typed while the notice hides a running
# copy, with the terminal grown back at once, must not end the program at
# the menu that follows the copy.
source "$(dirname "$0")/flows_lib.sh"
flows_init size-notice
flows_drives

# A command interpreter whose COPY takes a few seconds.
SLOW="$FLOWS_TMP/slow-comspec"
printf '#!/bin/sh\ncase "$1" in "/C COPY"*) touch "%s"; sleep 2;; esac\nexec "%s" "$@"\n' \
"$FLOWS_TMP/copying" "$KDV_BUILD/kormeldavinte-command" >"$SLOW"
chmod +x "$SLOW"

rm -rf "$C"/* "$FLOWS_TMP/copying"
flows_start COMSPEC="$SLOW"
kdv_keys P; sleep 0.2; kdv_keys Enter
kdv_wait_for "Geben Sie bitte das Laufwerk an"
kdv_keys Enter
kdv_wait_for "[ Verzeichnis: ]"
kdv_keys Enter
kdv_wait_for "Alles klar"
kdv_keys J
for i in $(seq 1 100); do [ -e "$FLOWS_TMP/copying" ] && break; sleep 0.05; done
[ -e "$FLOWS_TMP/copying" ] || kdv_fail "the copy did not start"
kdv_resize 80 10
kdv_wait_for "Bitte das Terminal auf mindestens"
# The Esc, and the enlarging right behind it, while the program looks
# away (as between two looks at the keyboard during the copy): it sees
# both together.
kill -STOP "$(kdv_pid)"
kdv_keys Escape
sleep 0.1
kdv_resize 80 25
sleep 0.1
kill -CONT "$(kdv_pid)"
kdv_wait_for "Installation beendet" 10
sleep 0.5
kdv_screen | grep -q "Installation beendet" || kdv_fail "the Esc typed behind the notice acted"
kdv_keys E
kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"
echo "size_notice: ok"
