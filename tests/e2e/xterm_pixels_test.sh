#!/usr/bin/env bash
# The installer in a real xterm under a private Xvfb display, with Debian's
# default resources (Alt sets the eighth bit: the program asks xterm to send
# Esc before Alt keys while it runs, and gives the setting back): keys sent
# by xdotool (cursor keys, the keypad, Alt+H), screenshots
# read pixel by pixel at cell positions: the exact PC colours (xterm's
# palette loaded with them) of the blue background, yellow text, the grey
# highlight, the cyan field, the help window, and frame lines that join from
# cell to cell; after the program ends, xterm's own colours are back and Alt
# sets the eighth bit again. Skips
# where no X server can run.
set -u
BUILD=${KDV_BUILD:?KDV_BUILD names the build directory}
source "$(dirname "$0")/xterm_lib.sh"
kdv_xterm_init xterm Xvfb xterm xdotool import

mkdir -p "$WORK/A" "$WORK/C" "$WORK/home"
cp "$BUILD"/dist/* "$WORK/A/"
cd "$WORK/A" || exit 1
# xterm's own blue, set here so that it differs from the PC's: the program
# must load its colours, and give this one back.
XTERM_BLUE=1020e0
XTERM_GREEN=00cd00  # xterm's default colour 2
# xterm runs the program given, then (with AFTER set) paints a line in its
# colour 4 once the program has ended, reads one key and paints a second
# line in its red where the key began with an Esc, else in its green. xterm
# in UTF-8 mode takes the Unicode variant of its default bitmap font, whose
# line-drawing glyphs fill their cells.
start_xterm() {
  LC_ALL=C.UTF-8 xterm -u8 -geometry 80x25+0+0 -b 0 -xrm "XTerm*color4: #$XTERM_BLUE" \
    -e env -i PATH="$PATH" HOME="$WORK/home" LANG=C.UTF-8 TERM=xterm-256color KORMELDAVINTE_DRIVE_A="$WORK/A" \
    KORMELDAVINTE_DRIVE_C="$WORK/C" AFTER="${1:-}" sh -c \
    '"$0"; [ -n "$AFTER" ] || exit; printf "\033[H\033[2J\033[44m%80s\033[m" ""; stty raw -echo
     [ "$(dd bs=1 count=1 2>/dev/null | od -An -tx1 | tr -d " ")" = 1b ] && c=41 || c=42
     printf "\r\n\033[${c}m%80s\033[m" ""; exec sleep 60' \
    "$BUILD/kormeldavinte-install" &
  XTERM_PID=$!
  kdv_xterm_window
  CW=$((W / 80)) CH=$((H / 25))
  [ "$CW" -ge 4 ] && [ "$CH" -ge 8 ] || fail "odd cell size ${CW}x$CH from a ${W}x$H window"
}
start_xterm
expect_cell() {  # WHAT COL ROW COLOURS (sorted, space-separated, trailing space)
  local got; got=$(cell_colours "$2" "$3")
  [ "$got" = "$4" ] || fail "$1 at cell ($2, $3): colours '$got', expected '$4'"
}

# The PC's own colours, exactly.
BLUE=0000aa YELLOW=ffff55 GREY=aaaaaa BLACK=000000 CYAN=00aaaa
# Waits until cell (COL, ROW) shows COLOURS: a key's effect is looked at
# once it is on the screen, however long the program or xterm takes.
cell_is() { [ "$(cell_colours "$1" "$2")" = "$3" ]; }
wait_for_cell() { kdv_xterm_until cell_is "$@"; }  # COL ROW COLOURS
wait_for_cell 40 20 "$BLUE "
expect_cell "the blue background" 40 20 "$BLUE "
expect_cell "a yellow letter of the title" 14 7 "$BLUE $YELLOW "
expect_cell "a highlighted blank" 5 2 "$GREY "
expect_cell "a black letter of the highlighted title" 7 2 "$BLACK $GREY "
joins_across 1 2 78 "$YELLOW" || fail "the top frame line does not join from cell to cell"
joins_across 3 2 78 "$YELLOW" || fail "the frame line under the bar does not join"
joins_down 1 4 24 "$YELLOW" || fail "the left frame line does not join from row to row"

key Right  # the cursor key moves the highlight
wait_for_cell 22 2 "$BLACK $GREY "
expect_cell "the highlight after Right" 22 2 "$BLACK $GREY "
expect_cell "the first title after Right" 7 2 "$BLUE $YELLOW "
key Left p i Return  # the installation, its drive question answered
wait_for_cell 40 18 "$CYAN "
expect_cell "the cyan directory field" 40 18 "$CYAN "
key KP_1  # Num Lock off in xterm: the keypad in application mode
shot
expect_cell "a blank where the help text will be" 12 4 "$BLUE "
key alt+h  # the help window, blue with the normal yellow text
wait_for_cell 12 4 "$BLUE $YELLOW "
expect_cell "the help window's text" 12 4 "$BLUE $YELLOW "
key Escape Return j
for _ in $(seq 1 100); do
  ls "$WORK/C" 2>/dev/null | grep -q 1 && break
  sleep 0.1
done
ls "$WORK/C" | grep -q 1 || fail "the keypad's 1 did not reach the directory name: $(ls "$WORK/C")"
kill "$XTERM_PID" 2>/dev/null
wait "$XTERM_PID" 2>/dev/null
XTERM_PID=""

# Once the program has ended (Ende on the main screen), xterm's colour 4 is
# its own again.
start_xterm after
wait_for_cell 40 20 "$BLUE "
expect_cell "the blue background of a second run" 40 20 "$BLUE "
key e
wait_for_cell 40 1 "$XTERM_BLUE "
expect_cell "xterm's own blue after the end" 40 1 "$XTERM_BLUE "
# Alt+H at the shell after the end: the eighth bit as before the program
# (green), not an Esc (red).
key alt+h
wait_for_cell 40 2 "$XTERM_GREEN "
expect_cell "Alt+H sends no Esc after the end" 40 2 "$XTERM_GREEN "
echo "xterm pixels: ok"
