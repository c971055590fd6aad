# Helpers for the end-to-end tests of the installer's flows, on top of the
# shared tmux helpers of lib.sh (kdv_keys, kdv_type, kdv_wait_for,
# kdv_wait_gone, kdv_wait_exit, kdv_stty, kdv_fail, kdv_expect_eq, kdv_tmux,
# kdv_screen_colours): the installer in an 80 x 25 pane on temporary drives,
# with a printer file, under a clean environment. Source this file, then:
#   flows_init NAME              as kdv_init; checks the installer and the distribution
#   flows_drives                 $A (a copy of the sample distribution), $C (empty),
#                                $LPT (printer file path, not yet created)
#   flows_start [VAR=value ...]  starts the installer in $A with the drives and printer
#                                (extra VAR=value pairs replace the defaults, VAR=
#                                with an empty value removes a variable) and waits
#                                for the main screen
#   flows_run DIR [VAR=value ...] PROG [ARGS...]
#                                kdv_run in DIR, with only the environment given here
#   flows_screen                 the pane's text, 25 lines, trailing blanks dropped
#   flows_row N                  row N (1-based)
#   flows_cells COL ROW LEN      LEN characters of row ROW from column COL
#   flows_attrs_all              every cell, "ROW COL fg/bg|char" (256-colour
#                                indices, "d" for default), one cell per line
#   flows_visible                the same, but "-" for the foreground of blanks
#   flows_attrs ROW              the cells of row ROW, "fg/bg|char"
#   flows_attr_span COL ROW LEN  the distinct "fg/bg" of LEN cells
#   flows_cursor                 "COLUMN ROW VISIBLE" of the pane's cursor
#   flows_esc                    Escape, then the pause the program needs to tell it
#                                from an Alt key
#   flows_wait_screen EXPECTED WHAT [SECS]
#                                until the whole pane text equals EXPECTED
#   flows_expect_same WHAT EXPECTED ACTUAL
#                                kdv_expect_eq for long texts, showing a diff
#   flows_expect_restored WHAT   terminal modes back and a working shell in the pane
#   flows_main_frame             the main screen's frame and menu bar, as text
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
set -u
export LC_ALL=C.UTF-8

FLOWS_INSTALLER="$KDV_BUILD/kormeldavinte-install"
FLOWS_DIST="$KDV_BUILD/dist"

flows_init() {
  kdv_init "flows-$1"
  FLOWS_TMP=$KDV_TMP
  [ -x "$FLOWS_INSTALLER" ] || kdv_fail "missing $FLOWS_INSTALLER"
  [ -d "$FLOWS_DIST" ] || kdv_fail "missing $FLOWS_DIST"
}

flows_drives() {
  A="$FLOWS_TMP/A"
  C="$FLOWS_TMP/C"
  LPT="$FLOWS_TMP/lpt1.out"
  rm -rf "$A" "$C" "$LPT"
  mkdir -p "$A" "$C" "$FLOWS_TMP/home"
  cp -p "$FLOWS_DIST"/. "$A" -r
}

flows_run() {
  local dir=$1; shift
  # A clean environment: nothing of the caller's drives, printer, colours or
  # adapter settings leaks into the program. The colour checks read the
  # 256-colour indices, so the terminal's palette is kept (its own path is
  # checked by the palette, terminal matrix and xterm tests).
  local env_args=(PATH="$PATH" HOME="$FLOWS_TMP/home" XDG_DATA_HOME="$FLOWS_TMP/home/.local/share"
                  LANG=C.UTF-8 TERM=xterm-256color KORMELDAVINTE_PALETTE=keep)
  local a kept
  while [ $# -gt 0 ] && [[ "$1" == *=* ]]; do
    # A later VAR=value replaces an earlier one; VAR= removes it.
    kept=()
    for a in "${env_args[@]}"; do [[ "$a" == "${1%%=*}="* ]] || kept+=("$a"); done
    env_args=("${kept[@]}")
    [[ "$1" == *= ]] || env_args+=("$1")
    shift
  done
  pushd "$dir" >/dev/null || kdv_fail "no directory $dir"
  kdv_run env -i "${env_args[@]}" "$@"
  popd >/dev/null || true
}

flows_start() {
  flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_LPT1="$LPT" \
    "$@" "$FLOWS_INSTALLER"
  kdv_wait_for "Registrierung"
  kdv_wait_for "K O R M E L D A V I N T E"
}

flows_screen() {
  local s
  s=$(kdv_screen) || return 1
  printf '%s\n' "$s" | sed 's/ *$//'
}
flows_row() { flows_screen | sed -n "$1p"; }
flows_cells() {
  local line
  line=$(flows_row "$2")
  line=$(printf '%-80s' "$line")
  printf '%s' "${line:$(($1 - 1)):$3}"
}
flows_esc() { kdv_keys Escape; sleep 0.15; }
# From the title screen: Drucken of the document under hotkey $1, no page
# pauses, up to the switch-on prompt (answer it with Space, or Esc).
flows_print_prompt() {
  kdv_keys "$1"
  kdv_wait_for "Drucken"
  kdv_keys d
  kdv_wait_for "Soll der Drucker beim Seitenwechsel anhalten? (J/N)"
  kdv_keys n
  kdv_wait_for "Bitte den Drucker einschalten!"
}
# The pane's cursor: "COLUMN ROW VISIBLE" (1-based, VISIBLE 1 or 0).
flows_cursor() {
  local x y f
  read -r x y f <<<"$(kdv_tmux display -p '#{cursor_x} #{cursor_y} #{cursor_flag}')"
  echo "$((x + 1)) $((y + 1)) $f"
}

# The cells of the pane with colours: walks the SGR escapes of the capture
# (their effect carries over from row to row) and prints "ROW COL fg/bg|char"
# for every character; bold, underline and so on are ignored.
flows_attrs_all() {
  local line fg=d bg=d i n ch params p rest r=0 c k
  while IFS= read -r line; do
    r=$((r + 1)); c=0; i=0; n=${#line}
    while [ $i -lt $n ]; do
      ch=${line:$i:1}
      if [ "$ch" = $'\e' ] && [ "${line:$((i + 1)):1}" = "[" ]; then
        rest=${line:$((i + 2))}
        params=${rest%%m*}
        i=$((i + 3 + ${#params}))
        IFS=';' read -ra p <<<"${params:-0}"
        k=0
        while [ $k -lt ${#p[@]} ]; do
          case "${p[$k]}" in
            0|"") fg=d; bg=d ;;
            38) if [ "${p[$((k + 1))]}" = 5 ]; then fg=${p[$((k + 2))]}; k=$((k + 2));
                else fg="${p[$((k + 2))]},${p[$((k + 3))]},${p[$((k + 4))]}"; k=$((k + 4)); fi ;;
            48) if [ "${p[$((k + 1))]}" = 5 ]; then bg=${p[$((k + 2))]}; k=$((k + 2));
                else bg="${p[$((k + 2))]},${p[$((k + 3))]},${p[$((k + 4))]}"; k=$((k + 4)); fi ;;
            39) fg=d ;;
            49) bg=d ;;
            3[0-7]) fg=$((p[k] - 30)) ;;
            4[0-7]) bg=$((p[k] - 40)) ;;
            9[0-7]) fg=$((p[k] - 90 + 8)) ;;
            10[0-7]) bg=$((p[k] - 100 + 8)) ;;
          esac
          k=$((k + 1))
        done
        continue
      fi
      c=$((c + 1))
      printf '%s %s %s/%s|%s\n' "$r" "$c" "$fg" "$bg" "$ch"
      i=$((i + 1))
    done
  done < <(kdv_screen_colours)
}

# What the eye sees of every cell: as flows_attrs_all, but a blank's
# foreground (which shows nowhere) as "-".
flows_visible() { flows_attrs_all | sed 's#^\([0-9]* [0-9]* \)[^/]*/\([^|]*\)| $#\1-/\2| #'; }

# The cells of row ROW, "fg/bg|char" one per line.
flows_attrs() { flows_attrs_all | awk -v r="$1" '$1 == r { sub(/^[0-9]+ [0-9]+ /, ""); print }'; }

# The distinct colours of LEN cells of row ROW from column COL, "fg/bg"
# separated by blanks (one pair when they all agree).
flows_attr_span() {
  flows_attrs "$2" | sed -n "$1,$(($1 + $3 - 1))p" | cut -d'|' -f1 | sort -u | tr '\n' ' ' | sed 's/ $//'
}

# Writes TEXT into the row string ROW (80 characters) at column COL.
flows_put() {
  local row=$1 col=$2 text=$3
  printf '%s' "${row:0:$((col - 1))}$text${row:$((col - 1 + ${#text}))}"
}

flows_repeat() { local s="" i; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }

# The main screen's frame with the menu bar on row 2 and an empty work area,
# 25 rows without trailing blanks.
flows_main_frame() {
  local r row blank line
  blank=$(printf '%80s' '')
  line=$(flows_repeat '═' 77)
  for r in $(seq 1 25); do
    case $r in
      1) row="╔${line}╗" ;;
      3) row="╠${line}╣" ;;
      25) row="╚${line}╝" ;;
      *) row="║${blank:0:77}║" ;;
    esac
    if [ "$r" = 2 ]; then
      row=$(flows_put "$row" 4 "   Programm   ")
      row=$(flows_put "$row" 20 "  Anleitung   ")
      row=$(flows_put "$row" 34 "    Lizenz    ")
      row=$(flows_put "$row" 50 " Registrierung ")
      row=$(flows_put "$row" 65 "    Ende    ")
    fi
    printf '%s\n' "$row" | sed 's/ *$//'
  done
}

flows_wait_screen() {
  local expected=$1 what=$2 limit=${3:-10} i
  for i in $(seq 1 $((limit * 20))); do
    [ "$(flows_screen)" = "$expected" ] && return 0
    sleep 0.05
  done
  echo "FAIL: $what: the screen differs from the expected one" >&2
  diff <(printf '%s\n' "$expected") <(flows_screen) >&2
  exit 1
}

# Like kdv_expect_eq for long texts: shows only the lines that differ.
flows_expect_same() {
  [ "$2" = "$3" ] && return 0
  echo "FAIL: $1: differs (< expected, > actual):" >&2
  diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | head -40 >&2
  exit 1
}

# After the program ended: the terminal is back in its normal modes and the
# pane shows only the shell's prompt (the program's screen is gone).
flows_expect_restored() {
  local what=$1 flag s
  s=$(kdv_stty)
  for flag in icanon echo isig icrnl opost; do
    kdv_mode_set "$flag" "$s" || kdv_fail "$what: terminal mode $flag not restored: $s"
  done
  kdv_keys "echo shell-ok-\$((6*7))" Enter
  kdv_wait_for "shell-ok-42"
}
