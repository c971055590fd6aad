#!/usr/bin/env bash
# The document viewer in a real terminal: the three documents of the
# distribution read from the menu, their frame, title and key help line,
# paging in both directions against the files' own lines, and Esc giving back
# the screen as it was.
source "$(dirname "$0")/flows_lib.sh"
flows_init viewer
flows_drives

HELP_LINE="Bedienung:  [Bild↑] --- [Bild↓] --- [↑] --- [↓] --- [Pos1] --- [Ende] --- [Esc]"
blank=$(printf '%78s' '')

# The 21 text rows the viewer should show from line TOP of the document, as
# the pane shows them (frame included, trailing blanks dropped).
text_rows() {
  local top=$1 i line
  for ((i = top; i < top + 21; i++)); do
    line=${doc[$((i - 1))]:-}
    line="${line:0:78}${blank:0:$((78 - ${#line} > 0 ? 78 - ${#line} : 0))}"
    printf '│%s│\n' "$line"
  done
}

# The first shown line after KEY, by the viewer's paging rules, for N lines.
next_top() {
  local key=$1 top=$2 n=$3 bottom=$(($2 + 20))
  case $key in
    Down) [ $bottom -lt $n ] && top=$((top + 1)) ;;
    Up) [ $top -gt 1 ] && top=$((top - 1)) ;;
    NPage) if [ $((bottom + 20)) -le $n ]; then top=$((top + 20)); elif [ $bottom -lt $n ]; then top=$((n - 20)); fi ;;
    PPage) if [ $((top - 20)) -ge 1 ]; then top=$((top - 20)); elif [ $top -gt 1 ]; then top=1; fi ;;
    End) [ $bottom -lt $n ] && top=$((n - 20)) ;;
    Home) top=1 ;;
  esac
  echo $top
}

wait_rows() {
  local what=$1 want i
  want=$(text_rows "$2")
  for i in $(seq 1 100); do
    [ "$(flows_screen | sed -n 2,22p)" = "$want" ] && return 0
    sleep 0.05
  done
  flows_expect_same "$what" "$want" "$(flows_screen | sed -n 2,22p)"
}

flows_start
base=$(flows_screen)
base_visible=$(flows_visible | awk '$1 != 2')

for entry in "a QZ7.DOC" "L LIZENZ.TXT" "r REGISTER.TXT"; do
  key=${entry%% *}; name=${entry#* }
  mapfile -t doc < <(iconv -f CP437 -t UTF-8 "$A/$name" | tr -d '\r')
  n=${#doc[@]}
  [ "$n" -gt 41 ] || kdv_fail "$name has only $n lines; the paging below needs more than 41"

  kdv_keys "$key"
  kdv_wait_for "Drucken"
  kdv_keys l
  kdv_wait_for "┤ $name ├"

  # Frame, title, key help line, row 25; the first page.
  screen=$(flows_screen)
  row1=$(sed -n 1p <<<"$screen")
  [ "${row1:0:1}" = "┌" ] && [ "${row1:79:1}" = "┐" ] && [ ${#row1} = 80 ] \
    || kdv_fail "$name: top frame line: '$row1'"
  kdv_expect_eq "$name: bottom frame line" "└$(flows_repeat '─' 78)┘" "$(sed -n 23p <<<"$screen")"
  kdv_expect_eq "$name: key help line" "$HELP_LINE" "$(sed -n 24p <<<"$screen")"
  kdv_expect_eq "$name: row 25" "" "$(sed -n 25p <<<"$screen")"
  wait_rows "$name: first page" 1
  kdv_expect_eq "$name: cursor visibility while browsing" 0 "$(flows_cursor | cut -d' ' -f3)"
  kdv_expect_eq "$name: colours of the key help line" "16/248" "$(flows_attr_span 1 24 79)"
  text_colours=$(flows_attrs_all | awk '$1 >= 2 && $1 <= 22 && $2 >= 2 && $2 <= 79' | grep -v '| $' | cut -d' ' -f3 | cut -d'|' -f1 | sort -u)
  kdv_expect_eq "$name: colours of the text" "227/19" "$text_colours"
  kdv_expect_eq "$name: colours of the frame" "227/19" "$(flows_attr_span 1 1 2)"

  # Paging, each step checked against the file's lines.
  top=1
  for k in NPage NPage Down End Down NPage Up PPage PPage Home Up PPage Down; do
    top=$(next_top "$k" "$top" "$n")
    kdv_keys "$k"
    # A key that cannot move changes nothing; give it time to do harm.
    sleep 0.1
    wait_rows "$name: lines $top to $((top + 20)) after $k" "$top"
  done
  kdv_expect_eq "$name: key help line after paging" "$HELP_LINE" "$(flows_row 24)"

  # Esc: the menu screen exactly as before (the bar's highlight is on the
  # document's title now).
  flows_esc
  flows_wait_screen "$base" "$name: the screen after Esc"
  flows_expect_same "$name: colours after Esc" "$base_visible" "$(flows_visible | awk '$1 != 2')"
done

kdv_keys e
kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"

# A document missing from the start directory: the message at (16, 18), then
# the screen as before.
flows_drives
rm "$A/LIZENZ.TXT"
flows_start
base=$(flows_screen)
kdv_keys L
kdv_wait_for "Drucken"
kdv_keys l
kdv_wait_for "Ich kann die Datei LIZENZ.TXT nicht finden!"
kdv_expect_eq "missing file box corner" "┌" "$(flows_cells 16 18 1)"
flows_row 18 | grep -qF -- "─* Achtung *─" || kdv_fail "title of the missing-file box"
kdv_expect_eq "missing file text" "  Ich kann die Datei LIZENZ.TXT nicht finden!" "$(flows_cells 17 19 45)"
flows_esc
flows_wait_screen "$base" "the screen after the missing-file box"
kdv_keys e
kdv_expect_eq "exit code" 0 "$(kdv_wait_exit)"
echo "viewer: ok"
