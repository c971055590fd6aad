#!/usr/bin/env bash
# A drive setting the emulated DOS cannot use ends the start-up with its
# reason on the normal screen and exit code 1, the terminal restored; the
# reason is one line on standard error that starts with the program's name.
source "$(dirname "$0")/lib.sh"
kdv_init startfail

mkdir -p "$KDV_TMP/a" "$KDV_TMP/c"
cp "$KDV_BUILD"/dist/* "$KDV_TMP/a/"
cd "$KDV_TMP/a" || exit 1
kdv_run KORMELDAVINTE_DRIVE_C="$KDV_TMP/c" KORMELDAVINTE_DRIVE_C_SIZE=abc "$KDV_BUILD/kormeldavinte-install"
code=$(kdv_wait_exit 10)
kdv_expect_eq "exit code" 1 "$code"
kdv_wait_for "KORMELDAVINTE_DRIVE_C_SIZE=abc" 5
kdv_mode_set icanon "$(kdv_stty)" || kdv_fail "terminal left in raw mode"
kdv_mode_set echo "$(kdv_stty)" || kdv_fail "echo not restored"

# A drive variable naming a missing directory, standard error kept in a file.
kdv_run KORMELDAVINTE_DRIVE_C="$KDV_TMP/fehlt" sh -c 'exec "$0" 2>"$1"' "$KDV_BUILD/kormeldavinte-install" \
  "$KDV_TMP/err"
kdv_expect_eq "missing drive directory: exit code" 1 "$(kdv_wait_exit 10)"
kdv_expect_eq "missing drive directory: stderr" \
  "kormeldavinte-install: KORMELDAVINTE_DRIVE_C=$KDV_TMP/fehlt: Verzeichnis nicht gefunden" "$(cat "$KDV_TMP/err")"
kdv_mode_set icanon "$(kdv_stty)" || kdv_fail "terminal left in raw mode after the refusal"
echo "startup_failure: ok"
