#!/usr/bin/env bash
# The installation's COPY stopped part-way, on the real binaries in tmux:
# Ctrl+C typed while a large distribution is copied stops the copy at once
# (see copy_end_ms) and fails the installation; SIGTERM, SIGHUP and a closed
# terminal end the program after its command, and SIGKILL of the installer
# stops the command at once, with and without a logging wrapper as COMSPEC.
# Nothing half-written stays on the target drive, no process of the
# run is left and no state file either. Also: a TMPDIR that names nothing, a
# start directory at DOS's depth limit and one beyond it, an installed copy
# under a long prefix, and an interpreter that cannot be started.
source "$(dirname "$0")/flows_lib.sh"
flows_init interrupted
flows_drives

REAL_COMMAND="$KDV_BUILD/kormeldavinte-command"
LOG="$FLOWS_TMP/commands.log"
WRAPPER="$FLOWS_TMP/logging-comspec"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n"%s" "$@"\n' "$LOG" "$REAL_COMMAND" >"$WRAPPER"
chmod +x "$WRAPPER"
# A state file would be made here, if anywhere.
STATE_TMP="$FLOWS_TMP/tmp"
mkdir -p "$STATE_TMP"

# A distribution with a file so large that copying it takes seconds; sparse,
# so that only what is copied takes room. A file system that clones files
# (copy on write) copies it at once, and there is nothing to interrupt.
truncate -s 6G "$A/ZZBIG.BIN"
INTERRUPTS=yes
if cp --reflink=always "$A/QZ7.DOC" "$FLOWS_TMP/clone-probe" 2>/dev/null; then
  INTERRUPTS=no
  echo "interrupted_copy: interrupted copies skipped (the file system clones files; nothing to interrupt)"
fi
rm -f "$FLOWS_TMP/clone-probe"

install_keys() {
  kdv_keys P; kdv_wait_for "Installieren"; kdv_keys Enter
  kdv_wait_for "Geben Sie bitte das Laufwerk an"
  kdv_keys Enter
  kdv_wait_for "[ Verzeichnis: ]"
  kdv_keys Enter
  kdv_wait_for "Alles klar"
  kdv_keys J
}

# True while an interpreter has a file of the target directory open for
# writing: a new file is written unnamed (it shows in /proc as "#N (deleted)"),
# a replacement under a hidden temporary name.
writing_in_target() {
  local pid fd
  for pid in $(our_interpreters); do
    for fd in /proc/"$pid"/fd/*; do
      case "$(readlink "$fd" 2>/dev/null)" in "$C/WQZ7/"*) return 0 ;; esac
    done
  done
  return 1
}

# Waits until the copy writes the large file; COPY_PIDS are then the
# processes of that command (the interpreter, and the wrapper around it).
wait_big_copy() {
  local i
  for i in $(seq 1 200); do
    writing_in_target && COPY_PIDS=$(our_interpreters) && return 0
    sleep 0.05
  done
  kdv_fail "$1: the copy of the large file did not start"
}

# True while a process of that command still runs (looked at cheaply, so
# that the time it takes to stop is measured, not the looking).
copy_runs() {
  local pid
  for pid in $COPY_PIDS; do
    [ -e "/proc/$pid" ] && ! grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null && return 0
  done
  return 1
}

# The interpreters (and wrappers) of this test's runs: other tests run the
# same interpreter at the same time, but not with this test's drives.
our_interpreters() {
  local pid
  for pid in $(pgrep -f "$REAL_COMMAND|$WRAPPER"); do
    grep -qzF "KORMELDAVINTE_DRIVE_C=$C" /proc/"$pid"/environ 2>/dev/null && echo "$pid"
  done
}
interpreters_left() { [ -n "$(our_interpreters)" ]; }

# How many ms the copy's processes go on from now: looked at until they are
# gone, for at most 30 s. They are to be gone within a second; the bound the
# tests hold them to is 5 s, which a stop that waits for the copy misses (the
# whole large file takes over 10 s) but a busy machine does not (an ending
# process that wrote gigabytes gives their blocks back first, as fast as the
# disk and the scheduler let it).
STOP_BOUND_MS=5000
copy_end_ms() {
  local start now
  start=$(date +%s%N)
  now=$start
  while copy_runs && [ $((now - start)) -lt 30000000000 ]; do
    sleep 0.02
    now=$(date +%s%N)
  done
  echo $(((now - start) / 1000000))
}

# Nothing half-written: no temporary file, no large file, no interpreter, no state file.
expect_clean() {
  local what=$1 i left
  for i in $(seq 1 20); do interpreters_left || break; sleep 0.05; done
  left=$(our_interpreters)
  [ -z "$left" ] || kdv_fail "$what: an interpreter was left behind: $(ps -o pid=,args= -p "${left//$'\n'/,}")"
  [ -n "$(ls -A "$C/WQZ7" | grep '^\.kdv-')" ] && kdv_fail "$what: a temporary file was left: $(ls -A "$C/WQZ7")"
  [ -e "$C/WQZ7/ZZBIG.BIN" ] && kdv_fail "$what: a partial ZZBIG.BIN was left"
  [ -z "$(ls -A "$STATE_TMP")" ] || kdv_fail "$what: something was left in TMPDIR: $(ls -A "$STATE_TMP")"
  return 0
}

# Esc alone: the next key comes more than the 25 ms later that tell it from Alt.
esc() { kdv_keys Escape; sleep 0.15; }

# ---- Ctrl+C while the large file is copied ----
[ "$INTERRUPTS" = yes ] && for comspec in "$REAL_COMMAND" "$WRAPPER"; do
  rm -rf "$C"/* "$LOG"
  flows_start COMSPEC="$comspec" TMPDIR="$STATE_TMP"
  install_keys
  wait_big_copy "Ctrl+C ($comspec)"
  kdv_keys C-c
  took=$(copy_end_ms)
  [ "$took" -lt "$STOP_BOUND_MS" ] || kdv_fail "Ctrl+C ($comspec): the copy went on for $took ms"
  kdv_wait_for "KORMELDAVINTE konnte nicht installiert werden!" 10
  expect_clean "Ctrl+C ($comspec)"
  [ -e "$C/WQZ7/QZ7.COM" ] || kdv_fail "Ctrl+C ($comspec): the files before the large one were not copied"
  esc
  kdv_wait_for "Programm       Anleitung       Lizenz"
  kdv_keys E
  kdv_expect_eq "Ctrl+C ($comspec): exit code after Ende" 0 "$(kdv_wait_exit)"
  flows_expect_restored "Ctrl+C ($comspec)"
done
[ "$INTERRUPTS" = yes ] && kdv_expect_eq "commands through the wrapper" "/C A:" "$(tail -n 1 "$LOG")"

# ---- SIGTERM and SIGHUP while the large file is copied ----
[ "$INTERRUPTS" = yes ] && for comspec in "$REAL_COMMAND" "$WRAPPER"; do
  for sig in TERM:143 HUP:129; do
    what="SIG${sig%%:*} ($comspec)"
    rm -rf "$C"/*
    flows_start COMSPEC="$comspec" TMPDIR="$STATE_TMP"
    install_keys
    wait_big_copy "$what"
    kill -"${sig%%:*}" "$(kdv_pid)"
    kdv_expect_eq "$what: exit code" "${sig##*:}" "$(kdv_wait_exit 10)"
    expect_clean "$what"
    flows_expect_restored "$what"
  done
done

# ---- SIGKILL of the installer while the large file is copied ----
# No handler of the installer runs: the interpreter (and a wrapper around
# it) must end by itself as soon as its parent is gone, not when the copy
# has finished.
[ "$INTERRUPTS" = yes ] && for comspec in "$REAL_COMMAND" "$WRAPPER"; do
  what="SIGKILL ($comspec)"
  rm -rf "$C"/*
  flows_start COMSPEC="$comspec" TMPDIR="$STATE_TMP"
  install_keys
  wait_big_copy "$what"
  kill -KILL "$(kdv_pid)"
  took=$(copy_end_ms)
  copy_runs && kdv_fail "$what: the copy still runs $took ms after the installer was killed"
  [ "$took" -lt "$STOP_BOUND_MS" ] || kdv_fail "$what: the copy went on for $took ms after the installer was killed"
  kdv_expect_eq "$what: exit code" 137 "$(kdv_wait_exit 10)"
  expect_clean "$what"
done

# ---- The terminal closed while the large file is copied ----
if [ "$INTERRUPTS" = yes ]; then
  rm -rf "$C"/*
  flows_start COMSPEC="$WRAPPER" TMPDIR="$STATE_TMP"
  install_keys
  wait_big_copy "terminal closed"
  installer=$(kdv_pid)
  kdv_tmux kill-server
  for i in $(seq 1 100); do kill -0 "$installer" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$installer" 2>/dev/null && kdv_fail "terminal closed: the installer still runs"
  expect_clean "terminal closed"
fi
rm -f "$A/ZZBIG.BIN"

# ---- A TMPDIR that names nothing changes nothing ----
rm -rf "$C"/*
flows_start TMPDIR=/nonexistent
install_keys
kdv_wait_for "Installation beendet" 15
[ -e "$C/WQZ7/QZ7.COM" ] || kdv_fail "TMPDIR=/nonexistent: nothing was installed"
esc
kdv_keys E
kdv_expect_eq "TMPDIR=/nonexistent: exit code" 0 "$(kdv_wait_exit)"

# ---- A start directory at DOS's depth limit, and one below it ----
DEEP="$A/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG"  # A:\ and 63
mkdir -p "$DEEP/A"
cp "$FLOWS_DIST"/* "$DEEP/"
rm -rf "$C"/*
flows_run "$DEEP" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_LPT1="$LPT" "$FLOWS_INSTALLER"
kdv_wait_for "Registrierung"
install_keys
kdv_wait_for "Installation beendet" 15
cmp -s "$DEEP/QZ7.DOC" "$C/WQZ7/QZ7.DOC" || kdv_fail "deep start: QZ7.DOC did not land in C:\\WQZ7"
[ "$(ls "$C")" = WQZ7 ] || kdv_fail "deep start: files landed elsewhere: $(ls "$C")"
esc
kdv_keys E
kdv_expect_eq "deep start: exit code" 0 "$(kdv_wait_exit)"

# The program waits half a second before it starts, so that everything it
# sends to the terminal is recorded: the full screen must never be entered.
flows_run "$DEEP/A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_LPT1="$LPT" \
  sh -c 'sleep 0.5; exec "$0" 2>"$1"' "$FLOWS_INSTALLER" "$FLOWS_TMP/deep.err"
kdv_tmux pipe-pane -o "cat > '$FLOWS_TMP/deep.bytes'"
kdv_expect_eq "too deep a start: exit code" 1 "$(kdv_wait_exit)"
grep -q $'\e\\[?1049h' "$FLOWS_TMP/deep.bytes" && kdv_fail "too deep a start: the full screen was entered"
[ -s "$FLOWS_TMP/deep.bytes" ] || kdv_fail "too deep a start: nothing recorded from the terminal"
[ "$(kdv_message_count "$FLOWS_TMP/deep.err")" = 1 ] || kdv_fail "too deep a start: not one message: $(cat "$FLOWS_TMP/deep.err")"
kdv_message_match has "$DEEP/A" "$FLOWS_TMP/deep.err" || kdv_fail "too deep a start: the directory is not named: $(cat "$FLOWS_TMP/deep.err")"
grep -qF "66" "$FLOWS_TMP/deep.err" || kdv_fail "too deep a start: the limit is not named: $(cat "$FLOWS_TMP/deep.err")"
flows_expect_restored "too deep a start"

# ---- Installed under a prefix longer than a DOS path ----
PREFIX="$FLOWS_TMP/ein/sehr/langer/installationspfad/fuer/kormeldavinte/der/laenger/ist/als/achtzig/zeichen"
cmake --install "$KDV_BUILD" --prefix "$PREFIX" >/dev/null || kdv_fail "cmake --install failed"
[ "${#PREFIX}" -gt 79 ] || kdv_fail "the prefix is too short to show anything"
rm -rf "$C"/*
flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_LPT1="$LPT" \
  "$PREFIX/bin/kormeldavinte-install"
kdv_wait_for "Registrierung"
install_keys
kdv_wait_for "Installation beendet" 15
cmp -s "$A/QZ7.COM" "$C/WQZ7/QZ7.COM" || kdv_fail "long prefix: QZ7.COM did not land in C:\\WQZ7"
esc
kdv_keys E
kdv_expect_eq "long prefix: exit code" 0 "$(kdv_wait_exit)"

# ---- An interpreter that cannot be started is explained after the screen ----
rm -rf "$C"/*
flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_LPT1="$LPT" \
  COMSPEC="$FLOWS_TMP/fehlt/kormeldavinte-command" sh -c 'exec "$0" 2>"$1"' "$FLOWS_INSTALLER" "$FLOWS_TMP/start.err"
kdv_wait_for "Registrierung"
install_keys
kdv_wait_for "Fehler beim Anlegen des Verzeichnisses!" 10
esc
kdv_keys E
kdv_expect_eq "missing interpreter: exit code" 0 "$(kdv_wait_exit)"
[ "$(kdv_message_count "$FLOWS_TMP/start.err")" = 1 ] || kdv_fail "missing interpreter: not one message: $(cat "$FLOWS_TMP/start.err")"
kdv_message_match has "$FLOWS_TMP/fehlt/kormeldavinte-command" "$FLOWS_TMP/start.err" ||
  kdv_fail "missing interpreter: the cause is not named: $(cat "$FLOWS_TMP/start.err")"

# ---- No interpreter at all: COMSPEC set and empty, or unset beside an
# installer copied without its interpreter. Each says which. ----
mkdir -p "$FLOWS_TMP/alone"
cp "$FLOWS_INSTALLER" "$FLOWS_TMP/alone/"
for case in "empty|$FLOWS_INSTALLER|COMSPEC=|COMSPEC ist gesetzt, aber leer: kein Befehlsinterpreter." \
  "unset|$FLOWS_TMP/alone/kormeldavinte-install||COMSPEC ist nicht gesetzt, und beim Programm liegt kein kormeldavinte-command."; do
  IFS='|' read -r what program setting said <<<"$case"
  rm -rf "$C"/*
  flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_LPT1="$LPT" \
    env $setting sh -c 'exec "$0" 2>"$1"' "$program" "$FLOWS_TMP/start.err"
  kdv_wait_for "Registrierung"
  install_keys
  kdv_wait_for "Fehler beim Anlegen des Verzeichnisses!" 10
  esc
  kdv_keys E
  kdv_expect_eq "COMSPEC $what: exit code" 0 "$(kdv_wait_exit)"
  kdv_expect_eq "COMSPEC $what: standard error" "$said" "$(sort -u "$FLOWS_TMP/start.err")"
done
echo "interrupted_copy: ok"
