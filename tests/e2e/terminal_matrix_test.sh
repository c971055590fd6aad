#!/usr/bin/env bash
# The installer under the terminal types users still have: the bytes of a
# short session (main screen, a drop-down, its neighbour) contain no
# terminfo delay mark, the screens equal those under tmux-256color, and the
# recorded bytes replayed in a fresh terminal show the same screen again.
source "$(dirname "$0")/flows_lib.sh"
flows_init matrix
flows_drives
command -v script >/dev/null || kdv_fail "script (util-linux) is missing"

TERMS="tmux-256color vt100 vt102 vt220 ansi linux screen xterm xterm-16color xterm-256color putty
       rxvt-unicode-256color"

# One session under $1; leaves the screens in $FLOWS_TMP/$1.main and .menu
# and the bytes up to the drop-down in $FLOWS_TMP/$1.bytes.
session() {
  local term=$1 log="$FLOWS_TMP/$1.log"
  # Each terminal as it comes: its palette loaded where it can set it.
  flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" TERM="$term" KORMELDAVINTE_PALETTE= \
    script -qfec "$FLOWS_INSTALLER" "$log"
  kdv_wait_for "K O R M E L D A V I N T E"
  sleep 0.3
  flows_screen > "$FLOWS_TMP/$term.main"
  kdv_keys Right Enter
  kdv_wait_for " Drucken "
  sleep 0.3
  flows_screen > "$FLOWS_TMP/$term.menu"
  cp "$log" "$FLOWS_TMP/$term.bytes"
  flows_esc
  kdv_keys e
  kdv_expect_eq "exit code under $term" 0 "$(kdv_wait_exit)"
  if grep -qaE '\$<[0-9.*/]+>' "$log"; then
    kdv_fail "a delay mark written under $term: $(grep -aoE '.{0,12}\$<[0-9.*/]+>' "$log" | head -3 | od -c | head -5)"
  fi
}

for term in $TERMS; do
  infocmp "$term" >/dev/null 2>&1 || kdv_fail "no terminfo entry for $term (Debian package ncurses-term)"
  session "$term"
  if [ "$term" != tmux-256color ]; then
    flows_expect_same "main screen under $term" "$(cat "$FLOWS_TMP/tmux-256color.main")" "$(cat "$FLOWS_TMP/$term.main")"
    flows_expect_same "drop-down under $term" "$(cat "$FLOWS_TMP/tmux-256color.menu")" "$(cat "$FLOWS_TMP/$term.menu")"
  fi
  # The bytes alone, in a terminal of their own, make the same screen.
  # (output untranslated, as the program had it: a line feed only moves down)
  kdv_run sh -c "stty raw -echo; cat '$FLOWS_TMP/$term.bytes'; exec sleep 60"
  flows_wait_screen "$(cat "$FLOWS_TMP/$term.menu")" "replay of the $term session" 5
done
# Without UTF-8 the frames are the terminal's own line-drawing characters
# (double lines as single ones), not ASCII stand-ins.
flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" LANG=C TERM=xterm-256color "$FLOWS_INSTALLER"
kdv_wait_for "K O R M E L D A V I N T E"
sleep 0.3
# tmux's capture shows such cells by their VT100 letters (l q k for ┌ ─ ┐).
single=$(sed 'y/╔╗╚╝═║╠╣╦╩┌┐└┘─│├┤┬┴/lkmjqxtuwvlkmjqxtuwv/' "$FLOWS_TMP/tmux-256color.main")
for r in 1 3 25; do
  kdv_expect_eq "row $r in the C locale" "$(sed -n "${r}p" <<<"$single")" "$(flows_row "$r")"
done
# ... drawn in the alternate character set (the capture marks it with SO).
kdv_screen_colours | head -1 | grep -q $'\x0elqq' || kdv_fail "the top frame line is not in the line-drawing set"
kdv_keys e
kdv_expect_eq "exit code in the C locale" 0 "$(kdv_wait_exit)"
echo "terminal matrix: ok"
