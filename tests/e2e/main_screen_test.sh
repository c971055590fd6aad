#!/usr/bin/env bash
# The installer's main screen in a real terminal: frames, junctions, menu bar,
# title block, column 80, colours; ending with E and with Esc, and the
# terminal handed back in its normal state.
source "$(dirname "$0")/flows_lib.sh"
flows_init main-screen
flows_drives
flows_start

screen=$(flows_screen)
mapfile -t got <<<"$screen"
mapfile -t want < <(flows_main_frame)
[ ${#got[@]} = 25 ] || kdv_fail "expected 25 rows, got ${#got[@]}"

# The title block, on top of the empty frame.
blank=$(printf '%80s' '')
row7=$(flows_put "║${blank:0:77}║" 11 "   Installationsprogramm   für   K O R M E L D A V I N T E")
row8=$(flows_put "║${blank:0:77}║" 11 "$(flows_repeat '─' 60)")
want[6]=$(sed 's/ *$//' <<<"$row7")
want[7]=$(sed 's/ *$//' <<<"$row8")

# Every row but the credit lines is exactly as drawn.
for r in $(seq 1 25); do
  case $r in 10|12|13|14|15) continue ;; esac
  kdv_expect_eq "row $r" "${want[$((r - 1))]}" "${got[$((r - 1))]}"
done

# The credit lines are ours to word, but stand at their columns inside the frame
# and within columns 20 to 60;
# the one at (23, 11) is blank.
for place in 10:23 12:23 13:28 14:29 15:29; do
  r=${place%:*}; col=${place#*:}
  line=$(printf '%-80s' "${got[$((r - 1))]}")
  kdv_expect_eq "frame left on row $r" "║" "${line:0:1}"
  kdv_expect_eq "frame right on row $r" "║" "${line:78:1}"
  kdv_expect_eq "blanks before the credit line on row $r" "${blank:0:$((col - 2))}" "${line:1:$((col - 2))}"
  [ "${line:$((col - 1)):1}" != " " ] || kdv_fail "the credit line on row $r does not start at column $col: '${got[$((r - 1))]}'"
  # ... and end by column 60, inside what the printing question box clears.
  kdv_expect_eq "blanks after column 60 on row $r" "${blank:0:18}" "${line:60:18}"
done

# Column 80 is never written: no row reaches it.
for r in $(seq 1 25); do
  [ ${#got[$((r - 1))]} -le 79 ] || kdv_fail "row $r reaches column 80: '${got[$((r - 1))]}'"
done

# Colours: yellow (227) on blue (19) everywhere inside the frame, the first
# title highlighted black (16) on light grey (248). Blanks carry no visible
# foreground, so only their background counts.
flows_attrs_all > "$FLOWS_TMP/attrs"
while read -r r c cell; do
  attr=${cell%%|*}; ch=${cell#*|}
  if [ "$r" = 2 ] && [ "$c" -ge 4 ] && [ "$c" -le 17 ]; then
    kdv_expect_eq "colours of the highlighted title at ($c, 2)" "16/248" "$attr"
  elif [ -z "$ch" ]; then
    kdv_expect_eq "background at ($c, $r)" "19" "${attr#*/}"
  else
    kdv_expect_eq "colours of '$ch' at ($c, $r)" "227/19" "$attr"
  fi
done < "$FLOWS_TMP/attrs"
for r in $(seq 1 25); do
  kdv_expect_eq "coloured cells on row $r" 79 "$(awk -v r="$r" '$1 == r' "$FLOWS_TMP/attrs" | wc -l)"
done

# The cursor is hidden while the bar waits for a key.
kdv_expect_eq "cursor visibility on the bar" 0 "$(flows_cursor | cut -d' ' -f3)"

# E on the bar ends the program with exit code 0 and a usable terminal; the
# program's screen is gone.
kdv_keys e
kdv_expect_eq "exit code after E" 0 "$(kdv_wait_exit)"
flows_wait_screen '$' "the screen after E"
kdv_expect_eq "cursor after E (behind the prompt, visible)" "3 1 1" "$(flows_cursor)"
flows_expect_restored "after E"

# Esc on the bar ends it too.
flows_start
flows_esc
kdv_expect_eq "exit code after Esc" 0 "$(kdv_wait_exit)"
flows_wait_screen '$' "the screen after Esc"
flows_expect_restored "after Esc"
echo "main screen: ok"
