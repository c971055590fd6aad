#!/usr/bin/env bash
# A key held down in a real terminal. Like the PC's keyboard buffer, at most
# 15 keys wait; those that come while it is full are read and lost at once,
# also while a refused key beeps. So after Up held for 10 s on the first page
# of a document (every refused Up beeps 200 ms), Esc closes the viewer within
# a few seconds of letting go instead of after every queued beep.
source "$(dirname "$0")/flows_lib.sh"
flows_init held_keys
flows_drives
flows_start
kdv_keys a
kdv_wait_for "Drucken"
kdv_keys l
kdv_wait_for "┤ QZ7.DOC ├"

# The key repeat of a held key: about 30 a second for 10 s (these sleeps are
# the point of the test).
start=$(date +%s%N)
while [ $(($(date +%s%N) - start)) -lt 10000000000 ]; do
  kdv_keys Up
  sleep 0.033
done

# Let go, then Esc a second later: by then a refused Up has left the full
# buffer every 200 ms, so the Esc finds room (one that finds it full is lost,
# as on the PC).
sleep 1
pressed=$(date +%s%N)
kdv_keys Escape
while kdv_screen | grep -qF "┤ QZ7.DOC ├"; do
  [ $(($(date +%s%N) - pressed)) -lt 20000000000 ] || kdv_fail "the viewer still open 20 s after Esc"
  sleep 0.05
done
waited_ms=$((($(date +%s%N) - pressed) / 1000000))
# About 3 s on the PC (up to 15 queued beeps of 200 ms); a generous margin for a busy machine.
[ "$waited_ms" -lt 8000 ] || kdv_fail "Esc acted only ${waited_ms} ms after it was pressed"
kdv_wait_for "Registrierung"
kdv_keys e
kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"
echo "held_keys_test: ok (Esc acted after ${waited_ms} ms)"
