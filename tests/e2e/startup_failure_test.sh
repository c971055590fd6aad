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
kdv_expect_message "missing drive directory: stderr" \
  "kormeldavinte-install: KORMELDAVINTE_DRIVE_C=$KDV_TMP/fehlt: Verzeichnis nicht gefunden" "$KDV_TMP/err"
kdv_mode_set icanon "$(kdv_stty)" || kdv_fail "terminal left in raw mode after the refusal"
# Too few files allowed at once: the start is refused with the limit named,
# before a file could seem missing or a command unable to start. A soft
# limit that may be raised is raised, and the program runs.
kdv_run KORMELDAVINTE_DRIVE_C="$KDV_TMP/c" sh -c 'exec 2>"$1"; ulimit -n 10 && exec "$0"' \
  "$KDV_BUILD/kormeldavinte-install" "$KDV_TMP/err"
kdv_expect_eq "ulimit -n 10: exit code" 1 "$(kdv_wait_exit 10)"
kdv_expect_eq "ulimit -n 10: stderr" \
  "kormeldavinte-install: ulimit -n erlaubt nur 10 offene Dateien, nötig sind 32." "$(cat "$KDV_TMP/err")"
[ "$(wc -L <"$KDV_TMP/err")" -le 80 ] || kdv_fail "ulimit -n 10: the line is wider than 80 columns"
kdv_mode_set icanon "$(kdv_stty)" || kdv_fail "terminal left in raw mode after the refusal"
kdv_run KORMELDAVINTE_DRIVE_C="$KDV_TMP/c" sh -c 'ulimit -S -n 10 && ulimit -H -n 64 && exec "$0"' \
  "$KDV_BUILD/kormeldavinte-install"
kdv_wait_for "Registrierung"
kdv_keys a
kdv_wait_for "Lesen"
kdv_keys Enter
kdv_wait_for "QZ7.DOC"
kdv_wait_for "Esc"
kdv_keys Escape
sleep 0.15  # Esc alone: the next key comes later than the 25 ms that tell it from Alt
kdv_keys Escape
kdv_expect_eq "ulimit -S -n 10: exit code" 0 "$(kdv_wait_exit 10)"
echo "startup_failure: ok"
