# Shared set-up of the tests in a real xterm: source it, then
#   kdv_xterm_init NAME TOOL...   skips (exit 0) unless every TOOL is there;
#                                 makes WORK, starts a private Xvfb on a free
#                                 display (DISPLAY exported, skips when none
#                                 starts) and ends it, the xterm of
#                                 XTERM_PID and WORK on exit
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
  # A display number nobody uses (other people may run Xvfb too).
  for n in $(seq $((100 + RANDOM % 400)) 600); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.05; done
    if kill -0 "$XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then DISPLAY=":$n"; break; fi
    XVFB_PID=""
  done
  [ -n "$XVFB_PID" ] || { echo "SKIP: no X server could start: $(tail -1 "$WORK/xvfb.log")"; exit 0; }
  export DISPLAY
}
