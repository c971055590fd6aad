#!/usr/bin/env bash
# The installation from the main menu in a real terminal, on temporary drives:
# the drive dialog, the directory dialog with its help and confirmation, the
# screens while the commands run, the success box, the files on the host, the
# box kept over the next passes; Esc in the drive dialog and a target drive
# that is too small.
source "$(dirname "$0")/flows_lib.sh"
flows_init installation
flows_drives

# The command interpreter behind a wrapper that logs every command line it is
# given and, after MD and COPY, holds on until the test has looked at the
# screen (the test creates go.MD or go.COPY).
LOG="$FLOWS_TMP/commands.log"
WRAPPER="$FLOWS_TMP/comspec"
cat > "$WRAPPER" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >> "$LOG"
"$KDV_BUILD/kormeldavinte-command" "\$@"
rc=\$?
case "\$1" in
  "/C MD "*) go="$FLOWS_TMP/go.MD" ;;
  "/C COPY "*) go="$FLOWS_TMP/go.COPY" ;;
  *) exit \$rc ;;
esac
i=0
while [ ! -e "\$go" ] && [ \$i -lt 300 ]; do sleep 0.05; i=\$((i + 1)); done
exit \$rc
EOF
chmod +x "$WRAPPER"

expect_at() { kdv_expect_eq "$1" "$4" "$(flows_cells "$2" "$3" ${#4})"; }
expect_colours() { kdv_expect_eq "colours of $1" "$5" "$(flows_attr_span "$2" "$3" "$4")"; }
expect_cursor() { kdv_expect_eq "cursor $1 (column row visible)" "$2 $3 1" "$(flows_cursor)"; }
# Waits until cells COL..ROW read TEXT.
wait_at() {
  local i
  for i in $(seq 1 100); do
    [ "$(flows_cells "$2" "$3" ${#4})" = "$4" ] && return 0
    sleep 0.05
  done
  expect_at "$1" "$2" "$3" "$4"
}
expect_corners() {  # WHAT LEFT TOP RIGHT BOTTOM CHARS(4: top-left top-right bottom-left bottom-right)
  local chars=$6
  expect_at "$1 top-left corner" "$2" "$3" "${chars:0:1}"
  expect_at "$1 top-right corner" "$4" "$3" "${chars:1:1}"
  expect_at "$1 bottom-left corner" "$2" "$5" "${chars:2:1}"
  expect_at "$1 bottom-right corner" "$4" "$5" "${chars:3:1}"
}

# ---- A whole installation onto C:\WQZ7 ----
flows_start COMSPEC="$WRAPPER"
kdv_keys p
kdv_wait_for "Installieren"
kdv_keys i
kdv_wait_for "Geben Sie bitte das Laufwerk an,"

# The drive dialog.
expect_corners "drive box" 14 7 66 15 "╔╗╚╝"
expect_corners "drive field box" 30 14 50 16 "┌┐└┘"
expect_at "drive text 1" 16 9 "        Geben Sie bitte das Laufwerk an,"
expect_at "drive text 2" 16 10 "  auf dem Sie KORMELDAVINTE installieren wollen"
expect_at "drive text 3" 16 11 "und / oder bestätigen Sie mit der  [Return]-Taste!"
expect_at "drive text 4" 16 13 "Gültige Laufwerke:     A: - B: - C: - D: - E: - F:"
expect_at "drive field" 30 15 "╡  Laufwerk : C:    ╞"
expect_colours "the drive letter" 43 15 3 "16/248"
expect_colours "the drive label" 30 15 13 "227/19"
expect_cursor "on the drive letter" 44 15

# Letters A to F in either case choose, others do not; an extended key counts
# as its two characters (F10 is 0 and then 68, a "D").
for step in "d: D:" "G: D:" "1: D:" "c: C:" "F10: D:" "B: B:" "f: F:" "a: A:" "C: C:"; do
  key=${step%%:*}; want=" ${step#*: }"
  kdv_keys "$key"
  wait_at "drive letter after $key" 43 15 "$want"
done
expect_cursor "on the drive letter after the keys" 44 15
kdv_keys Enter
kdv_wait_for "Geben Sie bitte das Verzeichnis an,"

# The directory dialog.
expect_corners "directory box" 10 6 70 21 "╔╗╚╝"
expect_at "directory text 1" 16 8 "       Geben Sie bitte das Verzeichnis an,"
expect_at "directory text 2" 16 9 " in dem Sie KORMELDAVINTE installieren wollen,"
expect_at "directory text 3" 16 10 "und / oder bestätigen Sie mit der [Return]-Taste!"
expect_at "directory text 4" 36 12 "Achtung!"
expect_at "directory text 5" 14 13 "Ein Verzeichnisname darf höchstens 8 Buchstaben haben!"
expect_at "directory drive label" 33 15 "Laufwerk : C:"
expect_colours "the drive letter in the directory dialog" 43 15 3 "16/248"
expect_corners "entry box" 22 17 59 19 "┌┐└┘"
expect_at "entry title" 32 17 "[ Verzeichnis: ]"
expect_at "entry field" 22 18 "│WQZ7$(printf '%32s' '')│"
expect_cursor "behind the preset text" 27 18
dialog=$(flows_screen)

# Alt+H in the field: the help topic from the distribution's help file, in the
# window its topic line gives, the arrows in column 3 of its rows 2 to 5.
help=$(iconv -f CP437 -t UTF-8 "$A/SYSHELP.HLP" | tr -d '\r')
topic=$(awk '/^#HilfeEingabefeld$/ {on = 1; next} on && /^#end$/ {exit} on' <<<"$help")
read -r hx1 hy1 hx2 hy2 <<<"$(sed -n 1p <<<"$topic")"
htitle=$(sed -n 2p <<<"$topic")
kdv_keys M-h
kdv_wait_for "$htitle"
expect_corners "help window" "$hx1" "$hy1" "$hx2" "$hy2" "╔╗╚╝"
flows_row "$hy1" | grep -qF -- "$htitle" || kdv_fail "help title '$htitle' not on row $hy1"
n=0
while IFS= read -r line; do
  n=$((n + 1))
  case $n in
    2) line="${line:0:2}→${line:3}" ;;
    3) line="${line:0:2}←${line:3}" ;;
    4) line="${line:0:2}↑${line:3}" ;;
    5) line="${line:0:2}↓${line:3}" ;;
  esac
  expect_at "help line $n" $((hx1 + 1)) $((hy1 + n)) "$line"
done < <(sed -n '4,$p' <<<"$topic")
[ $n -ge 5 ] || kdv_fail "the help topic has only $n lines"
flows_esc
flows_wait_screen "$dialog" "the directory dialog after the help window"
expect_cursor "behind the text after the help window" 27 18

# A lower-case entry; N at the confirmation goes back to the field as edited.
kdv_keys C-y
wait_at "the emptied field" 23 18 "    "
kdv_type "wqz7"
wait_at "the typed entry" 23 18 "wqz7 "
kdv_keys Enter
kdv_wait_for " Alles klar  (J/N)?"
expect_corners "confirmation box" 27 22 52 24 "┌┐└┘"
expect_at "confirmation text" 30 23 " Alles klar  (J/N)?"
kdv_keys n
kdv_wait_gone "Alles klar"
expect_at "the entry after N" 23 18 "wqz7 "
expect_cursor "behind the entry after N" 27 18
kdv_keys Enter
kdv_wait_for " Alles klar  (J/N)?"
kdv_keys j

# The directory is being created (the wrapper holds after MD).
wait_at "the creation line" 20 10 'Erstelle Verzeichnis: C:\WQZ7'
touch "$FLOWS_TMP/go.MD"
# The copy, with the interpreter's own output from column 20 of row 10.
wait_at "the copy line" 20 8 'Kopiere: C:\WQZ7\*.*'
kdv_wait_for "Datei(en) kopiert"
first=$(cd "$A" && ls | LC_ALL=C sort | head -1)
wait_at "the interpreter's first output line" 20 10 "A:\\$first"
copy_screen=$(flows_screen)
touch "$FLOWS_TMP/go.COPY"

# The success box.
kdv_wait_for "* Installation beendet... *"
expect_corners "success box" 13 10 67 18 "╔╗╚╝"
flows_row 10 | grep -qF "═* Installation beendet... *═" || kdv_fail "top title of the success box"
flows_row 18 | grep -qF "═* [Esc] = Ende *═" || kdv_fail "bottom title of the success box"
expect_at "success text" 15 12 "In Zukunft können Sie KORMELDAVINTE so starten:"
expect_at "success drive" 18 14 "C:"
expect_at "success cd" 18 15 "CD WQZ7"
expect_at "success program" 18 16 "QZ7"
for r in 14 15 16; do expect_at "return key on row $r" 49 $r "[Return]-Taste"; done
expect_colours "the success text" 15 12 10 "227/19"

# The command lines as the interpreter received them.
expected_log='/C MD C:\WQZ7
/C C:
/C CD C:\WQZ7
/C COPY A:\*.*    C:\WQZ7
/C A:'
kdv_wait_for "Registrierung"
for i in $(seq 1 40); do [ "$(cat "$LOG")" = "$expected_log" ] && break; sleep 0.05; done
flows_expect_same "command lines" "$expected_log" "$(cat "$LOG")"

# Every file of the distribution arrived unchanged, and nothing else.
kdv_expect_eq "directories on C:" "WQZ7" "$(ls "$C")"
kdv_expect_eq "files in C:\\WQZ7" "$(ls "$A")" "$(ls "$C/WQZ7")"
for f in "$A"/*; do
  cmp -s "$f" "$C/WQZ7/$(basename "$f")" || kdv_fail "C:\\WQZ7\\$(basename "$f") differs from the distribution's"
done

# The box stays: after a drop-down opened and closed, and after the next pass
# of the menu (a document read and closed), the screen is the same.
# The interpreter's output ran over the frame's left edge; the next pass has
# drawn the frames, the junctions and the menu bar again.
after=$(flows_screen)
mapfile -t frame < <(flows_main_frame)
mapfile -t rows <<<"$after"
mapfile -t copy_rows <<<"$copy_screen"
[ "${copy_rows[11]:0:1}" != "║" ] || kdv_fail "the test expected the copy output over the frame on row 12"
for r in 1 2 3 25; do kdv_expect_eq "row $r after the installation" "${frame[$((r - 1))]}" "${rows[$((r - 1))]}"; done
for r in $(seq 4 24); do
  line=$(printf '%-80s' "${rows[$((r - 1))]}")
  kdv_expect_eq "frame edges of row $r after the installation" "║║" "${line:0:1}${line:78:1}"
done
kdv_keys r
kdv_wait_for "Drucken"
flows_esc
flows_wait_screen "$after" "the success box after a drop-down"
kdv_keys a
kdv_wait_for "Drucken"
kdv_keys l
kdv_wait_for "QZ7.DOC"
flows_esc
flows_wait_screen "$after" "the success box after reading a document"
kdv_keys e
kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"

# ---- Esc in the drive dialog, then a target drive with too little space ----
rm -f "$LOG" "$FLOWS_TMP"/go.*
flows_drives
mkdir -p "$FLOWS_TMP/D"
touch "$FLOWS_TMP/go.MD" "$FLOWS_TMP/go.COPY"
flows_start COMSPEC="$WRAPPER" KORMELDAVINTE_DRIVE_D="$FLOWS_TMP/D" KORMELDAVINTE_DRIVE_D_SIZE=368640
title_screen=$(flows_screen)
kdv_keys p
kdv_wait_for "Installieren"
kdv_keys i
kdv_wait_for "Geben Sie bitte das Laufwerk an,"
flows_esc
flows_wait_screen "$title_screen" "the title screen after Esc in the drive dialog"
kdv_expect_eq "commands after Esc in the drive dialog" '/C A:' "$(cat "$LOG")"

kdv_keys p
kdv_wait_for "Installieren"
kdv_keys i
kdv_wait_for "Geben Sie bitte das Laufwerk an,"
kdv_keys d
wait_at "drive letter" 43 15 " D:"
kdv_keys Enter
kdv_wait_for "[ Verzeichnis: ]"
expect_at "drive in the directory dialog" 33 15 "Laufwerk : D:"
kdv_keys Enter
kdv_wait_for " Alles klar  (J/N)?"
kdv_keys J
title='* Speicherplatz auf Laufwerk D: reicht nicht aus! *'
text=' Es werden c.a. 600 Kilobyte (= 614.400 Bytes) freier Platz benötigt.'
kdv_wait_for "$title"
# A message box is as wide as its longer text plus 5, and 2 for the frame.
width=$(( (${#title} > ${#text} ? ${#title} : ${#text}) + 5 ))
expect_corners "space box" 3 11 $((3 + width + 1)) 13 "┌┐└┘"
flows_row 11 | grep -qF -- "─$title─" || kdv_fail "title of the space box"
expect_at "text of the space box" 4 12 "$(printf '%*s' $(( (width - ${#text}) / 2 )) '')$text"
flows_row 13 | grep -qF -- "─*  Zurück mit [Esc]  *─" || kdv_fail "label of the space box"
# Enter does not close the box: Esc after it does (had Enter closed it, Esc
# would end the program at the menu bar instead).
kdv_keys Enter
flows_esc
flows_wait_screen "$title_screen" "the title screen after the space box"
flows_expect_same "commands with too little space" '/C A:
/C A:' "$(cat "$LOG")"
kdv_expect_eq "files on the small drive" "" "$(ls -A "$FLOWS_TMP/D")"
kdv_keys e
kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"
echo "installation: ok"
