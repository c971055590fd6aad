#!/usr/bin/env bash
# The installer in a real xterm of 80 x 24 under a private Xvfb display: the
# screen less one row instead of the size notice, read pixel by pixel at
# cell positions: the menu bar with its highlight, the blue work area, the
# bottom frame line on the terminal's last row, the cyan directory field on
# its row. Skips where no X server can run.
set -u
BUILD=${KDV_BUILD:?KDV_BUILD names the build directory}
source "$(dirname "$0")/xterm_lib.sh"
kdv_xterm_init xterm-rows Xvfb xterm xdotool import xwininfo

mkdir -p "$WORK/A" "$WORK/C" "$WORK/home"
cp "$BUILD"/dist/* "$WORK/A/"
cd "$WORK/A" || exit 1
# xterm's default size, 80 x 24, with its default resources.
LC_ALL=C.UTF-8 xterm -u8 -geometry 80x24+0+0 -b 0 \
  -e env -i PATH="$PATH" HOME="$WORK/home" LANG=C.UTF-8 TERM=xterm-256color KORMELDAVINTE_DRIVE_A="$WORK/A" \
  KORMELDAVINTE_DRIVE_C="$WORK/C" "$BUILD/kormeldavinte-install" &
XTERM_PID=$!
kdv_xterm_window
CW=$((W / 80)) CH=$((H / 24))
[ "$CW" -ge 4 ] && [ "$CH" -ge 8 ] || fail "odd cell size ${CW}x$CH from a ${W}x$H window"

# The PC's own colours (the program loads them into xterm's palette).
BLUE=0000aa GREY=aaaaaa CYAN=00aaaa YELLOW=ffff55
kdv_xterm_until cell_has 40 20 "$BLUE" || fail "no blue work area at 80 x 24 (the size notice?): $(cell_colours 40 20)"
cell_has 5 2 "$GREY" || fail "the highlighted title on row 2: $(cell_colours 5 2)"
joins_across 1 2 78 "$YELLOW" || fail "the top frame line on row 1"
joins_across 24 2 78 "$YELLOW" || fail "the bottom frame line on the terminal's last row"
key p i Return  # the installation, its drive question answered
kdv_xterm_until cell_has 40 18 "$CYAN" || fail "the cyan directory field on row 18: $(cell_colours 40 18)"
joins_across 24 2 78 "$YELLOW" || fail "the bottom frame line under the dialog"
key Escape
sleep 0.3
key e
for _ in $(seq 1 50); do kill -0 "$XTERM_PID" 2>/dev/null || break; sleep 0.1; done
kill -0 "$XTERM_PID" 2>/dev/null && fail "the program did not end with E"
XTERM_PID=""
echo "xterm rows: ok"
