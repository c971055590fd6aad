# Shared set-up of the tests in a real xterm: source it, then
#   kdv_xterm_init NAME TOOL...   skips (exit 0) unless every TOOL is there;
#                                 makes WORK, starts a private Xvfb on a free
#                                 display (DISPLAY exported once it accepts
#                                 connections, skips when it cannot run) and
#                                 ends it, the xterm of XTERM_PID and WORK on exit
#   kdv_xterm_window              waits for the xterm of XTERM_PID to show its
#                                 window: WID, its X Y W H, the mouse over it
#   kdv_xterm_until CHECK...      takes screenshots (`shot`) until CHECK
#                                 holds, for at least 10 s; false if never
# and, once the test has set CW and CH (a cell's pixels):
#   key KEY...                    types the keys with xdotool
#   shot                          the window's pixels into $WORK/shot
#   cell_colours COL ROW          the distinct colours of a cell
#   cell_has COL ROW COLOUR       whether the cell shows COLOUR among them
#   joins_across ROW FIRST LAST COLOUR, joins_down COL FIRST LAST COLOUR
#                                 whether a line of COLOUR joins across cells
#   fail MESSAGE                  prints the message, exits 1
fail() { echo "FAIL: $*" >&2; exit 1; }

kdv_xterm_cleanup() {
  [ -n "$XTERM_PID" ] && kill "$XTERM_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$WORK"
}

kdv_xterm_init() {
  local name=$1 tool n
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (Debian: xvfb xterm xdotool imagemagick x11-utils)"; exit 0; }
  done
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/kdv-$name.XXXXXX")
  XVFB_PID="" XTERM_PID=""
  trap kdv_xterm_cleanup EXIT
  # The X server picks a free display itself (other people may run Xvfb
  # too, and two picks of the same free number race) and names it once it
  # accepts connections; until then it is not ready, however long that takes
  # on a busy machine. One that ends before is one that cannot run here.
  # No reset when the last client goes: an xterm started while the server
  # resets after the one before could not open the display.
  Xvfb -displayfd 3 -noreset -screen 0 800x600x24 -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for n in $(seq 1 1200); do
    grep -qx '[0-9][0-9]*' "$WORK/display" && break
    kill -0 "$XVFB_PID" 2>/dev/null || { echo "SKIP: no X server could start: $(tail -1 "$WORK/xvfb.log")"; exit 0; }
    sleep 0.05
  done
  grep -qx '[0-9][0-9]*' "$WORK/display" || fail "the X server named no display within a minute: $(tail -1 "$WORK/xvfb.log")"
  DISPLAY=":$(cat "$WORK/display")"
  export DISPLAY
}

kdv_xterm_window() {
  local _
  WID=""
  for _ in $(seq 1 200); do
    WID=$(xdotool search --onlyvisible --pid "$XTERM_PID" 2>/dev/null | head -1)
    [ -n "$WID" ] && break
    kill -0 "$XTERM_PID" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$WID" ] || fail "no xterm window"
  read -r X Y W H < <(xwininfo -id "$WID" |
    awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  # Keys go to the window under the pointer (xterm ignores sent events).
  xdotool mousemove $((X + W / 2)) $((Y + H / 2))
}

kdv_xterm_until() {
  local _
  for _ in $(seq 1 100); do
    shot
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

key() { xdotool key --delay 150 "$@"; sleep 0.4; }
# The window's pixels, one "x y rrggbb" per line.
shot() {
  import -window root -crop "${W}x${H}+$X+$Y" -depth 8 rgb:- 2>/dev/null | od -An -v -tx1 -w3 |
    awk -v w="$W" '{ print (NR - 1) % w, int((NR - 1) / w), $1 $2 $3 }' > "$WORK/shot"
  [ -s "$WORK/shot" ] || fail "no screenshot"
}
# The distinct colours of cell (COL, ROW), 1-based, sorted; its outermost
# pixels are left out (xterm may paint a cell a pixel off).
cell_colours() {
  awk -v x0=$((($1 - 1) * CW + 1)) -v y0=$((($2 - 1) * CH + 1)) -v w=$((CW - 2)) -v h=$((CH - 2)) \
    '$1 >= x0 && $1 < x0 + w && $2 >= y0 && $2 < y0 + h { print $3 }' "$WORK/shot" | sort -u | tr '\n' ' '
}
cell_has() { case " $(cell_colours "$1" "$2")" in *" $3 "*) return 0 ;; esac; return 1; }
# A pixel row through cells FIRST..LAST of ROW that is COLOUR all along (a
# horizontal line that joins), or a pixel column through rows FIRST..LAST of
# COL; the outermost two pixels are left out, as above.
joins_across() {
  awk -v x0=$((($2 - 1) * CW + 2)) -v x1=$(($3 * CW - 2)) -v y0=$((($1 - 1) * CH)) -v h=$CH -v c="$4" '
    $2 >= y0 && $2 < y0 + h && $1 >= x0 && $1 < x1 { n[$2] += ($3 == c) }
    END { for (y in n) if (n[y] == x1 - x0) ok = 1; exit !ok }' "$WORK/shot"
}
joins_down() {
  awk -v y0=$((($2 - 1) * CH + 2)) -v y1=$(($3 * CH - 2)) -v x0=$((($1 - 1) * CW)) -v w=$CW -v c="$4" '
    $1 >= x0 && $1 < x0 + w && $2 >= y0 && $2 < y1 { n[$1] += ($3 == c) }
    END { for (x in n) if (n[x] == y1 - y0) ok = 1; exit !ok }' "$WORK/shot"
}
