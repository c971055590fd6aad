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
key() { xdotool key --delay 150 "$@"; sleep 0.4; }
shot() {
  import -window root -crop "${W}x${H}+$X+$Y" -depth 8 rgb:- 2>/dev/null | od -An -v -tx1 -w3 |
    awk -v w="$W" '{ print (NR - 1) % w, int((NR - 1) / w), $1 $2 $3 }' > "$WORK/shot"
  [ -s "$WORK/shot" ] || fail "no screenshot"
}
# The distinct colours inside cell (COL, ROW), 1-based, sorted.
cell_colours() {
  awk -v x0=$((($1 - 1) * CW + 1)) -v y0=$((($2 - 1) * CH + 1)) -v w=$((CW - 2)) -v h=$((CH - 2)) \
    '$1 >= x0 && $1 < x0 + w && $2 >= y0 && $2 < y0 + h { print $3 }' "$WORK/shot" | sort -u | tr '\n' ' '
}
# Whether cell (COL, ROW) shows COLOUR among its colours.
cell_has() { case " $(cell_colours "$1" "$2")" in *" $3 "*) return 0 ;; esac; return 1; }
# A pixel row through cells FIRST..LAST of ROW that is COLOUR all along.
joins_across() {
  awk -v x0=$((($2 - 1) * CW + 2)) -v x1=$(($3 * CW - 2)) -v y0=$((($1 - 1) * CH)) -v h=$CH -v c="$4" '
    $2 >= y0 && $2 < y0 + h && $1 >= x0 && $1 < x1 { n[$2] += ($3 == c) }
    END { for (y in n) if (n[y] == x1 - x0) ok = 1; exit !ok }' "$WORK/shot"
}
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
