#!/usr/bin/env bash
# Faults around the program, on the real binary in tmux: a target drive that
# fills up, a target that cannot be written, a command interpreter that is
# missing, crashes or floods the screen, a printer command that dies, the
# terminating signals everywhere, a shrinking terminal, no usable terminal,
# and a start directory deleted under the running program.
source "$(dirname "$0")/lib.sh"
kdv_init faults
BIN="$KDV_BUILD/kormeldavinte-install"
REAL_COMMAND="$KDV_BUILD/kormeldavinte-command"
[ -x "$BIN" ] || kdv_fail "missing $BIN"

export LC_ALL=C.UTF-8
MENU_BAR="Programm       Anleitung       Lizenz"

# Esc, alone: an Esc that arrives together with the next key is Alt and that
# key, as in any terminal, so the next key comes more than the program's
# 25 ms later. (Keys are judged by when they arrived: an Esc typed while a
# box still beeps is an Esc all the same.)
esc() {
  kdv_keys Escape
  sleep 0.15
}

first_char() {
  local row
  row=$(kdv_row "$1")
  printf '%s' "${row:0:1}"
}

# A fresh start directory with the distribution; C: and D: empty beside it.
new_start() {
  START="$KDV_TMP/$1"
  rm -rf "$START" "$START-c" "$START-d"
  mkdir -p "$START" "$START-c" "$START-d"
  cp "$KDV_BUILD"/dist/* "$START"/
}

# Starts the installer in $START with the drives and more VAR=value settings.
start() {
  # kdv_run starts the pane in the working directory; no subshell, it keeps state.
  cd "$START"
  kdv_run KORMELDAVINTE_DRIVE_A="$START" KORMELDAVINTE_DRIVE_C="$START-c" KORMELDAVINTE_DRIVE_D="$START-d" "$@" "$BIN"
  cd "$KDV_TMP"
  kdv_wait_for "Installationsprogramm"
}

# The terminal after the program: cooked mode with echo, cursor visible,
# the alternate screen left.
expect_restored() {
  local what=$1 modes
  modes=$(kdv_stty)
  grep -qE '(^|[ ;])icanon([ ;]|$)' <<<"$modes" || kdv_fail "$what: icanon not restored: $modes"
  grep -qE '(^|[ ;])echo([ ;]|$)' <<<"$modes" || kdv_fail "$what: echo not restored: $modes"
  kdv_expect_eq "$what: alternate screen" 0 "$(kdv_tmux display -p '#{alternate_on}')"
  kdv_expect_eq "$what: cursor visible" 1 "$(kdv_tmux display -p '#{cursor_flag}')"
}

# No process of this test's interpreter (real or stand-in) is left.
expect_no_child() {
  local i
  for i in $(seq 1 40); do
    pgrep -f "$KDV_TMP/.*kormeldavinte-command|kormeldavinte-command 37" >/dev/null || return 0
    sleep 0.05
  done
  kdv_fail "$1: a command interpreter was left behind: $(pgrep -af kormeldavinte-command)"
}

# Installieren on drive $1 (a letter, or "" for the default C:) into the
# default directory, confirmed.
install_keys() {
  kdv_keys P; kdv_wait_for "Installieren"; kdv_keys Enter
  kdv_wait_for "Geben Sie bitte das Laufwerk an"
  [ -n "$1" ] && kdv_keys "$1"
  kdv_keys Enter
  kdv_wait_for "[ Verzeichnis: ]"
  kdv_keys Enter
  kdv_wait_for "Alles klar"
  kdv_keys J
}

end_normally() {
  kdv_wait_for "$MENU_BAR"
  kdv_keys E
  kdv_expect_eq "$1: exit code after Ende" 0 "$(kdv_wait_exit)"
  expect_restored "$1"
}

test_drive_fills_during_copy() {
  new_start full
  # A file larger than what D: has left after the space check passed.
  head -c 700000 /dev/zero >"$START/BIG.DAT"
  start KORMELDAVINTE_DRIVE_D_SIZE=660000
  install_keys D
  kdv_wait_for "KORMELDAVINTE konnte nicht installiert werden!" 15
  [ -e "$START-d/WQZ7/BIG.DAT" ] && kdv_fail "a partial BIG.DAT was left on the full drive"
  [ "$(stat -c %s "$START/BIG.DAT")" = 700000 ] || kdv_fail "the source changed"
  esc
  end_normally "full drive"
}

test_target_not_writable() {
  # A file where the directory should be: the directory cannot be made.
  new_start file
  printf 'keep' >"$START-c/WQZ7"
  start
  install_keys ""
  kdv_wait_for "Fehler beim Anlegen des Verzeichnisses! Installation wird abgebrochen!" 10
  kdv_expect_eq "the file in the way" keep "$(cat "$START-c/WQZ7")"
  esc
  end_normally "file in the way"
  # A read-only target drive (root writes anyway, so only as another user).
  if [ "$(id -u)" != 0 ]; then
    new_start readonly
    chmod 555 "$START-c"
    start
    install_keys ""
    kdv_wait_for "Fehler beim Anlegen des Verzeichnisses! Installation wird abgebrochen!" 10
    chmod 755 "$START-c"
    [ -z "$(ls -A "$START-c")" ] || kdv_fail "something was written to the read-only drive"
    esc
    end_normally "read-only drive"
  else
    echo "faults_test: read-only drive skipped (running as root)"
  fi
}

test_comspec_faults() {
  # Missing: nothing runs, the directory check reports.
  new_start nocomspec
  start COMSPEC="$KDV_TMP/nowhere/kormeldavinte-command"
  install_keys ""
  kdv_wait_for "Fehler beim Anlegen des Verzeichnisses!" 10
  esc
  kdv_wait_gone "Fehler beim Anlegen"
  kdv_expect_eq "frame redrawn after a missing COMSPEC" "╔" "$(first_char 1)"
  end_normally "missing COMSPEC"

  # Crashing: the same report, and the program goes on.
  new_start crash
  printf '#!/bin/sh\nkill -SEGV $$\n' >"$KDV_TMP/crash-kormeldavinte-command"
  chmod +x "$KDV_TMP/crash-kormeldavinte-command"
  start COMSPEC="$KDV_TMP/crash-kormeldavinte-command"
  install_keys ""
  kdv_wait_for "Fehler beim Anlegen des Verzeichnisses!" 10
  esc
  end_normally "crashing COMSPEC"
  expect_no_child "crashing COMSPEC"

  # 10,000 lines before each command: the screen scrolls, the installation
  # still succeeds (the last command's lines run over its success box), and
  # the next pass redraws the main screen's frame and menu bar.
  new_start flood
  printf '#!/bin/sh\nseq 1 10000\nexec "%s" "$@"\n' "$REAL_COMMAND" >"$KDV_TMP/flood-kormeldavinte-command"
  chmod +x "$KDV_TMP/flood-kormeldavinte-command"
  start COMSPEC="$KDV_TMP/flood-kormeldavinte-command"
  install_keys ""
  local i
  for i in $(seq 1 200); do
    [ -e "$START-c/WQZ7/QZ7.COM" ] && ! pgrep -f "$KDV_TMP/flood" >/dev/null && break
    sleep 0.1
  done
  [ -e "$START-c/WQZ7/QZ7.COM" ] || kdv_fail "the flooded installation copied nothing"
  kdv_wait_for "$MENU_BAR"
  kdv_wait_for "╚═════"
  kdv_expect_eq "frame after the flood" "╔" "$(first_char 1)"
  kdv_expect_eq "frame after the flood, bottom row" "╚" "$(first_char 25)"
  end_normally "flooding COMSPEC"
}

test_printer_command_dies() {
  new_start printer
  start KORMELDAVINTE_LPT1="|head -c 12 >/dev/null"
  kdv_keys A; kdv_wait_for "Drucken"; kdv_keys D
  kdv_wait_for "(J/N)"
  kdv_keys n
  kdv_wait_for "Bitte den Drucker einschalten!"
  kdv_keys Space
  kdv_expect_eq "exit code of the write fault" 160 "$(kdv_wait_exit 20)"
  kdv_wait_for "160"
  expect_restored "printer command died"
}

# Brings the program to a place; $1 names it.
go_to() {
  case $1 in
    menu) ;;
    box)
      kdv_keys P; kdv_wait_for "Installieren"; kdv_keys Enter
      kdv_wait_for "Geben Sie bitte das Laufwerk an" ;;
    viewer)
      kdv_keys A; kdv_wait_for "Drucken"; kdv_keys Enter
      kdv_wait_for "Esc" ;;
    printing)
      kdv_keys A; kdv_wait_for "Drucken"; kdv_keys D
      kdv_wait_for "(J/N)"
      kdv_keys n
      kdv_wait_for "Bitte den Drucker einschalten!"
      kdv_keys Space
      kdv_wait_for "Druck läuft" ;;
    copy)
      install_keys ""
      kdv_wait_for "Kopiere:" 10
      local i
      for i in $(seq 1 100); do pgrep -f "kormeldavinte-command 37" >/dev/null && break; sleep 0.05; done ;;
  esac
}

test_signals_everywhere() {
  # The stand-in interpreter runs every command but COPY for real; COPY
  # becomes a long wait under the interpreter's name.
  mkdir -p "$KDV_TMP/slow"
  printf '#!/bin/bash\ncase "$1" in "/C COPY"*) exec -a kormeldavinte-command sleep 37;; esac\nexec "%s" "$@"\n' \
    "$REAL_COMMAND" >"$KDV_TMP/slow/kormeldavinte-command"
  chmod +x "$KDV_TMP/slow/kormeldavinte-command"
  local place sig
  for place in menu box viewer printing copy; do
    for sig in TERM:143 HUP:129 INT:255 QUIT:131; do
      new_start "sig-$place"
      start COMSPEC="$KDV_TMP/slow/kormeldavinte-command" KORMELDAVINTE_LPT1="$KDV_TMP/lpt1-$place.prn"
      go_to "$place"
      kill -"${sig%%:*}" "$(kdv_pid)"
      kdv_expect_eq "SIG${sig%%:*} $place: exit code" "${sig##*:}" "$(kdv_wait_exit)"
      kdv_wait_gone "Installationsprogramm"
      expect_restored "SIG${sig%%:*} $place"
      expect_no_child "SIG${sig%%:*} $place"
    done
  done
}

test_shrink_in_viewer() {
  new_start shrink
  start
  kdv_keys A; kdv_wait_for "Drucken"; kdv_keys Enter
  kdv_wait_for "Esc"
  local before i
  before=$(kdv_screen_colours)
  kdv_keys PgDn
  for i in $(seq 1 200); do [ "$(kdv_screen_colours)" != "$before" ] && break; sleep 0.05; done
  # The new page as a whole: two looks in a row agree.
  for i in $(seq 1 40); do
    before=$(kdv_screen_colours)
    sleep 0.05
    [ "$(kdv_screen_colours)" = "$before" ] && break
  done
  kdv_resize 40 10
  kdv_wait_for "Bitte das Terminal"
  kdv_resize 80 25
  for i in $(seq 1 200); do [ "$(kdv_screen_colours)" = "$before" ] && break; sleep 0.05; done
  [ "$(kdv_screen_colours)" = "$before" ] || kdv_fail "the viewer's screen differs after growing back"
  esc
  end_normally "shrink in the viewer"
}

test_no_usable_terminal() {
  local out code
  out=$(cd "$KDV_BUILD/dist" && "$BIN" </dev/null 2>&1 >/dev/null); code=$?
  kdv_expect_eq "exit code with stdin not a terminal" 1 "$code"
  [ "$(printf '%s\n' "$out" | wc -l)" = 1 ] && [ -n "$out" ] || kdv_fail "not one line without a terminal: $out"
  local term
  for term in dumb unset; do
    new_start "term-$term"
    local setting=(TERM=dumb)
    [ $term = unset ] && setting=(-u TERM)
    cd "$START"
    kdv_run env "${setting[@]}" sh -c 'exec "$0" 2>"$1"' "$BIN" "$KDV_TMP/err-$term"
    cd "$KDV_TMP"
    kdv_expect_eq "exit code with TERM $term" 1 "$(kdv_wait_exit)"
    [ "$(wc -l <"$KDV_TMP/err-$term")" = 1 ] || kdv_fail "TERM $term: not one line: $(cat "$KDV_TMP/err-$term")"
    expect_restored "TERM $term"
  done
}

test_start_directory_deleted() {
  new_start gone
  start
  rm -rf "$START"
  kdv_keys A; kdv_wait_for "Drucken"; kdv_keys Enter
  kdv_wait_for "Ich kann die Datei QZ7.DOC nicht finden!"
  esc
  kdv_wait_gone "Ich kann die Datei"
  kdv_keys P; kdv_wait_for "Installieren"; kdv_keys Enter
  kdv_wait_for "Die Datei QZ7.DOC fehlt! Installation wird abgebrochen!"
  esc
  kdv_wait_gone "Die Datei QZ7.DOC fehlt!"
  kdv_keys L; kdv_wait_for "Drucken"; kdv_keys D
  kdv_wait_for "Ich kann die Datei LIZENZ.TXT nicht finden!"
  esc
  end_normally "start directory deleted"
}

for t in ${KDV_FAULTS_ONLY:-test_drive_fills_during_copy test_target_not_writable test_comspec_faults \
  test_printer_command_dies test_signals_everywhere test_shrink_in_viewer test_no_usable_terminal \
  test_start_directory_deleted}; do
  echo "-- $t"
  "$t"
done
echo "faults_test: ok"
