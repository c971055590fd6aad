#!/usr/bin/env bash
# A drive setting the emulated DOS cannot use ends the start-up with its
# reason on the normal screen and exit code 1, the terminal restored.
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
echo "startup_failure: ok"
