#!/usr/bin/env bash
# The main menu in a real terminal: every drop-down at its place with its
# items, opened by hotkey, by Enter and by Left/Right from its neighbour,
# closed without a trace; the ways out of the program.
source "$(dirname "$0")/flows_lib.sh"
flows_init menu
flows_drives

# The screen BASE (text) with a drop-down box at LEFT, TOP - RIGHT and the items.
with_box() {
  local base=$1 left=$2 top=$3 right=$4; shift 4
  local rows r inner bottom item
  bottom=$((top + $# + 1))
  mapfile -t rows <<<"$base"
  inner=$((right - left - 1))
  for r in $(seq 0 24); do rows[$r]=$(printf '%-80s' "${rows[$r]:-}"); done
  rows[$((top - 1))]=$(flows_put "${rows[$((top - 1))]}" "$left" "┌$(flows_repeat '─' $inner)┐")
  r=$top
  for item in "$@"; do
    rows[$r]=$(flows_put "${rows[$r]}" "$left" "│ $item │")
    r=$((r + 1))
  done
  rows[$((bottom - 1))]=$(flows_put "${rows[$((bottom - 1))]}" "$left" "└$(flows_repeat '─' $inner)┘")
  printf '%s\n' "${rows[@]}" | sed 's/ *$//'
}

box1() { with_box "$base" 4 3 21 " Installieren "; }
box2() { with_box "$base" 20 3 32 " Lesen   " " Drucken "; }
box3() { with_box "$base" 34 3 46 " Lesen   " " Drucken "; }
box4() { with_box "$base" 50 3 62 " Lesen   " " Drucken "; }

# Colours of a title on the bar or an item in a box.
expect_highlight() { kdv_expect_eq "$1 highlighted" "16/248" "$(flows_attr_span "$2" "$3" "$4")"; }
expect_plain() {
  local got
  got=$(flows_attrs "$3" | sed -n "$2,$(($2 + $4 - 1))p" | grep -v '| $' | cut -d'|' -f1 | sort -u)
  kdv_expect_eq "$1 in normal colours" "227/19" "$got"
}
# The visible cells without row 2 (where the bar's highlight may have moved).
colours_but_bar() { flows_visible | awk '$1 != 2'; }

flows_start
base=$(flows_screen)
base_colours=$(flows_visible)
base_colours_but_bar=$(colours_but_bar)

# Each drop-down by its hotkey: box and items in place, the first item
# highlighted, the bar's highlight on its title; Esc takes it away again.
check_hotkey() {
  local key=$1 expected=$2 title_col=$3 title_len=$4 item_col=$5 item_len=$6
  kdv_keys "$key"
  flows_wait_screen "$expected" "drop-down opened with $key"
  expect_highlight "title of the $key drop-down" "$title_col" 2 "$title_len"
  expect_highlight "first item of the $key drop-down" "$item_col" 4 "$item_len"
  flows_esc
  flows_wait_screen "$base" "screen after closing the $key drop-down"
  flows_expect_same "colours after closing the $key drop-down" "$base_colours_but_bar" "$(colours_but_bar)"
  expect_highlight "title of the closed $key drop-down" "$title_col" 2 "$title_len"
}
check_hotkey p "$(box1)" 4 14 6 14
flows_expect_same "colours after P and Esc" "$base_colours" "$(flows_visible)"
check_hotkey a "$(box2)" 20 14 22 9
expect_plain "Programm after A" 4 2 14
check_hotkey L "$(box3)" 34 14 36 9
check_hotkey r "$(box4)" 50 15 52 9
expect_plain "Lizenz after R" 34 2 14

# Home and Enter open the first drop-down; Right walks through the others and
# wraps round from the fourth to the first (Ende has none); Left goes back.
kdv_keys Home
expect_highlight "Programm after Home" 4 2 14
kdv_keys Enter
flows_wait_screen "$(box1)" "drop-down 1 by Enter"
kdv_keys Right
flows_wait_screen "$(box2)" "drop-down 2 by Right"
expect_highlight "Anleitung after Right" 20 2 14
expect_plain "Programm after Right" 4 2 14
kdv_keys Right
flows_wait_screen "$(box3)" "drop-down 3 by Right"
kdv_keys Right
flows_wait_screen "$(box4)" "drop-down 4 by Right"
kdv_keys Right
flows_wait_screen "$(box1)" "drop-down 1 by Right from 4"
expect_highlight "Programm after Right from 4" 4 2 14
expect_plain "Registrierung after Right from 4" 50 2 15
kdv_keys Left
flows_wait_screen "$(box4)" "drop-down 4 by Left from 1"
kdv_keys Left
flows_wait_screen "$(box3)" "drop-down 3 by Left"

# Down and Up move the item highlight and wrap round; a letter that is no
# hotkey of this drop-down (E, the bar's Ende) changes nothing.
kdv_keys Down
for i in $(seq 1 40); do [ "$(flows_attr_span 36 5 9)" = "16/248" ] && break; sleep 0.05; done
expect_highlight "Drucken after Down" 36 5 9
expect_plain "Lesen after Down" 36 4 9
kdv_keys Down
for i in $(seq 1 40); do [ "$(flows_attr_span 36 4 9)" = "16/248" ] && break; sleep 0.05; done
expect_highlight "Lesen after Down from the last item" 36 4 9
kdv_keys Up
for i in $(seq 1 40); do [ "$(flows_attr_span 36 5 9)" = "16/248" ] && break; sleep 0.05; done
expect_highlight "Drucken after Up from the first item" 36 5 9
# E, then Up: once Up has moved the highlight from Drucken to Lesen, E has
# been read too, and it changed nothing.
kdv_keys e
kdv_keys Up
for i in $(seq 1 40); do [ "$(flows_attr_span 36 4 9)" = "16/248" ] && break; sleep 0.05; done
expect_highlight "Lesen after E and Up" 36 4 9
expect_plain "Drucken after E and Up" 36 5 9
kdv_expect_eq "screen after E inside a drop-down" "$(box3)" "$(flows_screen)"
kdv_expect_eq "exit file after E inside a drop-down" "" "$(ls "$FLOWS_TMP/exit" 2>/dev/null)"

# Esc closes the drop-down (the screen is as before), a second Esc ends the program.
flows_esc
flows_wait_screen "$base" "screen after Esc in drop-down 3"
expect_highlight "Lizenz on the bar after Esc" 34 2 14
flows_esc
kdv_expect_eq "exit code after Esc on the bar" 0 "$(kdv_wait_exit)"
flows_expect_restored "after Esc on the bar"

# Left from the first title reaches Ende; Enter on it ends the program.
flows_start
kdv_keys Left
for i in $(seq 1 40); do [ "$(flows_attr_span 65 2 12)" = "16/248" ] && break; sleep 0.05; done
expect_highlight "Ende after Left" 65 2 12
expect_plain "Programm after Left" 4 2 14
kdv_keys Enter
kdv_expect_eq "exit code after Enter on Ende" 0 "$(kdv_wait_exit)"
flows_expect_restored "after Enter on Ende"

# E on the bar after a drop-down was open and closed.
flows_start
kdv_keys r
kdv_wait_for "Drucken"
flows_esc
kdv_wait_gone "Drucken"
kdv_keys E
kdv_expect_eq "exit code after E" 0 "$(kdv_wait_exit)"
flows_expect_restored "after E"
echo "menu: ok"
