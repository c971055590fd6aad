#!/usr/bin/env bash
# A terminal of exactly 24 rows shows the 80 x 25 screen less one row: every
# screen shows the same texts, each where the 25-row terminal shows it (the
# rows it shows are rows of the 25-row screen, in order), and the cursor on
# the same cell. KORMELDAVINTE_ROWS=25 asks for the size notice at 24 rows;
# 23 rows always get it. Growing from 24 to 25 rows shows the whole screen.
source "$(dirname "$0")/flows_lib.sh"
flows_init short-view
flows_drives

# The screens of one walk through the program, in a terminal of ROWS rows:
# the pane's text and the cursor's place after each step.
walk() {
  local rows=$1 out="$FLOWS_TMP/walk-$1" n=0
  rm -rf "$C"/* "$out"; mkdir -p "$out"
  KDV_ROWS=$rows flows_start
  snap() {
    n=$((n + 1))
    sleep 0.3
    # All the pane's rows, also blank ones at the bottom.
    flows_screen | awk -v rows="$rows" '{ print } END { for (i = NR; i < rows; i++) print "" }' > "$out/$n.txt"
    flows_cursor > "$out/$n.cursor"
  }
  snap
  kdv_keys P; kdv_wait_for "Installieren"; snap
  kdv_keys Right Right; kdv_wait_for "Drucken"; snap
  flows_esc; kdv_keys Home P Enter; kdv_wait_for "Geben Sie bitte das Laufwerk an"; snap
  kdv_keys Enter; kdv_wait_for "[ Verzeichnis: ]"; snap
  kdv_keys M-h; kdv_wait_for "Tasten im Eingabefeld"; snap
  flows_esc; kdv_wait_gone "Tasten im Eingabefeld"; snap
  kdv_keys C-y; snap
  kdv_type WQZ7; kdv_keys Enter; kdv_wait_for "Alles klar"; snap
  kdv_keys J; kdv_wait_for "Installation beendet"; snap
  kdv_keys A Enter; kdv_wait_for "Bedienung:"; snap
  kdv_keys PgDn PgDn; sleep 0.2; snap
  kdv_keys End; sleep 0.2; snap
  flows_esc; kdv_wait_gone "Bedienung:"; kdv_keys R; kdv_wait_for "Drucken"; kdv_keys D
  kdv_wait_for "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"; snap
  kdv_keys N; kdv_wait_for "Bitte den Drucker einschalten!"; snap
  flows_esc; kdv_wait_gone "Bitte den Drucker einschalten!"; snap
  kdv_keys E
  kdv_expect_eq "exit code at $rows rows" 0 "$(kdv_wait_exit)"
  STEPS=$n
}

# What a screen gives to read: its rows without frame lines, blanks squeezed.
texts() {
  sed 's/[─│┌┐└┘├┤┬┴┼═║╒╓╔╕╖╗╘╙╚╛╜╝╞╟╠╡╢╣╤╥╦╧╨╩╪╫╬]/ /g; s/  */ /g; s/^ //; s/ $//' "$1" | grep -v '^$'
}

walk 25
walk 24
for i in $(seq 1 "$STEPS"); do
  full="$FLOWS_TMP/walk-25/$i.txt" view="$FLOWS_TMP/walk-24/$i.txt"
  kdv_expect_eq "rows shown at 24 rows, step $i" 24 "$(wc -l < "$view")"
  flows_expect_same "the texts of step $i at 24 rows" "$(texts "$full")" "$(texts "$view")"
  # The 24 rows are rows of the 25, in order: each where it was in its row.
  awk 'NR == FNR { shown[++w] = $0; next } { if (h < w && shown[h + 1] == $0) h++; else skipped++ }
       END { exit !(h == w && skipped == 1) }' "$view" "$full" ||
    { diff "$full" "$view" >&2; kdv_fail "step $i: the 24 rows are not the 25 less one"; }
  # The cursor on the same cell: its column, and its row's text.
  read -r fc fr _ < "$FLOWS_TMP/walk-25/$i.cursor"
  read -r vc vr _ < "$FLOWS_TMP/walk-24/$i.cursor"
  kdv_expect_eq "the cursor's column at step $i" "$fc" "$vc"
  kdv_expect_eq "the cursor's row at step $i" "$(sed -n "${fr}p" "$full")" "$(sed -n "${vr}p" "$view")"
done

# The size notice: at 24 rows only when asked, at 23 rows always.
KDV_ROWS=24 flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_ROWS=25 \
  "$FLOWS_INSTALLER"
kdv_wait_for "80 x 25 Zeichen vergrößern."
kdv_resize 80 25
kdv_wait_for "K O R M E L D A V I N T E"
kdv_keys E
kdv_expect_eq "exit code with KORMELDAVINTE_ROWS=25" 0 "$(kdv_wait_exit)"
KDV_ROWS=23 flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" \
  "$FLOWS_INSTALLER"
kdv_wait_for "80 x 24 Zeichen vergrößern."
kdv_wait_for "(jetzt 80 x 23)"
# Grown to 24 rows: the screen less one row; to 25: all of it.
kdv_resize 80 24
kdv_wait_for "K O R M E L D A V I N T E"
kdv_wait_gone "vergrößern"
kdv_expect_eq "rows shown at 24 rows" 24 "$(flows_screen | wc -l)"
kdv_resize 80 25
sleep 0.3
flows_expect_same "the main screen grown to 25 rows" "$(cat "$FLOWS_TMP/walk-25/1.txt")" "$(flows_screen)"
kdv_keys E
kdv_expect_eq "exit code after growing" 0 "$(kdv_wait_exit)"
echo "short_view: ok"
