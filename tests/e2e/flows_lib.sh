# Helpers for the end-to-end tests of the installer's flows: the program in an
# 80 x 25 pane of a private tmux server, on temporary drives, with a printer
# file, under a clean environment. Source this file, then:
#   flows_init NAME              private tmux socket and temp dir, both removed on exit
#   flows_drives                 $A (a copy of the sample distribution), $C (empty),
#                                $LPT (printer file path, not yet created)
#   flows_start [VAR=value ...]  starts the installer in $A with the drives and printer
#                                (extra VAR=value pairs are added, VAR= with an empty
#                                value removes a variable) and waits for the main screen
#   flows_run DIR [VAR=value ...] PROG [ARGS...]
#                                starts PROG in DIR; when it ends, its exit code and
#                                `stty -a` are recorded and a shell takes the pane
#   flows_screen                 the pane's text, 25 lines
#   flows_colours                the same with colour escapes (capture-pane -e)
#   flows_row N                  row N (1-based)
#   flows_cells COL ROW LEN      LEN characters of row ROW from column COL
#   flows_attrs_all              every cell, "ROW COL fg/bg|char" (256-colour
#                                indices, "d" for default), one cell per line
#   flows_visible                the same, but "-" for the foreground of blanks
#   flows_attrs ROW              the cells of row ROW, "fg/bg|char"
#   flows_attr_span COL ROW LEN  the distinct "fg/bg" of LEN cells
#   flows_keys KEY...            tmux send-keys; flows_type TEXT sends TEXT literally
#   flows_esc                    Escape, then the pause the program needs to tell it
#                                from an Alt key
#   flows_wait_for TEXT [SECS]   until the pane shows TEXT
#   flows_wait_gone TEXT [SECS]  until the pane no longer shows TEXT
#   flows_wait_screen EXPECTED WHAT [SECS]
#                                until the whole pane text equals EXPECTED
#   flows_wait_exit [SECS]       waits for the program's end, prints its exit code
#   flows_stty                   `stty -a` as recorded after the program ended
#   flows_fail MESSAGE           prints the message and the screen, exits 1
#   flows_expect_eq WHAT EXPECTED ACTUAL
set -u
export LC_ALL=C.UTF-8

KDV_BUILD=${KDV_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}
KDV_SOURCE=${KDV_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
FLOWS_INSTALLER="$KDV_BUILD/kormeldavinte-install"
FLOWS_DIST="$KDV_BUILD/dist"

flows_init() {
  FLOWS_SOCKET_BASE="kdv-flows-$1-$$-$RANDOM"
  FLOWS_SOCKET=$FLOWS_SOCKET_BASE
  FLOWS_RUNS=0
  FLOWS_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kdv-flows-$1.XXXXXX")
  trap flows_cleanup EXIT
  [ -x "$FLOWS_INSTALLER" ] || flows_fail "missing $FLOWS_INSTALLER"
  [ -d "$FLOWS_DIST" ] || flows_fail "missing $FLOWS_DIST"
}

flows_cleanup() {
  tmux -L "$FLOWS_SOCKET" kill-server 2>/dev/null || true
  rm -rf "$FLOWS_TMP"
}

flows_tmux() { tmux -L "$FLOWS_SOCKET" "$@"; }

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
  flows_tmux kill-server 2>/dev/null || true
  FLOWS_RUNS=$((FLOWS_RUNS + 1))
  FLOWS_SOCKET="$FLOWS_SOCKET_BASE-$FLOWS_RUNS"
  rm -f "$FLOWS_TMP/exit" "$FLOWS_TMP/stty"
  # A clean environment: nothing of the caller's drives, printer, colours or
  # adapter settings leaks into the program.
  local env_args=(PATH="$PATH" HOME="$FLOWS_TMP/home" XDG_DATA_HOME="$FLOWS_TMP/home/.local/share"
                  LANG=C.UTF-8 TERM=xterm-256color)
  local a kept
  while [ $# -gt 0 ] && [[ "$1" == *=* ]]; do
    # A later VAR=value replaces an earlier one; VAR= removes it.
    kept=()
    for a in "${env_args[@]}"; do [[ "$a" == "${1%%=*}="* ]] || kept+=("$a"); done
    env_args=("${kept[@]}")
    [[ "$1" == *= ]] || env_args+=("$1")
    shift
  done
  {
    echo '#!/bin/sh'
    echo 'ulimit -c 0'
    printf 'cd %q || exit 99\n' "$dir"
    printf 'env -i'
    for a in "${env_args[@]}" "$@"; do printf ' %q' "$a"; done
    echo
    printf 'echo $? > %q.part && mv %q.part %q\n' "$FLOWS_TMP/exit" "$FLOWS_TMP/exit" "$FLOWS_TMP/exit"
    printf 'stty -a > %q\n' "$FLOWS_TMP/stty"
    echo "PS1='$ ' exec sh -i"
  } > "$FLOWS_TMP/run.sh"
  flows_tmux -f /dev/null new-session -d -x 80 -y 25 "sh $FLOWS_TMP/run.sh"
  flows_tmux set-option -g escape-time 10 >/dev/null
}

flows_start() {
  flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_LPT1="$LPT" \
    "$@" "$FLOWS_INSTALLER"
  flows_wait_for "Registrierung"
  flows_wait_for "9999 Quarzhausen"
}

flows_screen() {
  local s
  s=$(flows_tmux capture-pane -p) || return 1
  printf '%s\n' "$s" | sed 's/ *$//'
}
flows_colours() { flows_tmux capture-pane -p -e; }
flows_row() { flows_screen | sed -n "$1p"; }
flows_cells() {
  local line
  line=$(flows_row "$2")
  line=$(printf '%-80s' "$line")
  printf '%s' "${line:$(($1 - 1)):$3}"
}
flows_keys() { flows_tmux send-keys "$@"; }
flows_type() { flows_tmux send-keys -l "$1"; }
flows_esc() { flows_tmux send-keys Escape; sleep 0.15; }
flows_stty() { cat "$FLOWS_TMP/stty"; }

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
  done < <(flows_colours)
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

flows_wait_for() {
  local text=$1 limit=${2:-10} i
  for i in $(seq 1 $((limit * 20))); do
    flows_screen | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  flows_fail "timed out waiting for: $text"
}

flows_wait_gone() {
  local text=$1 limit=${2:-10} i
  for i in $(seq 1 $((limit * 20))); do
    flows_screen | grep -qF -- "$text" || return 0
    sleep 0.05
  done
  flows_fail "timed out waiting for this to go: $text"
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

flows_wait_exit() {
  local limit=${1:-10} i
  for i in $(seq 1 $((limit * 20))); do
    if [ -f "$FLOWS_TMP/exit" ]; then cat "$FLOWS_TMP/exit"; return 0; fi
    sleep 0.05
  done
  flows_fail "the program did not end"
}

flows_fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  flows_screen >&2 2>/dev/null || true
  exit 1
}

flows_expect_eq() {
  [ "$2" = "$3" ] || flows_fail "$1: expected '$2', got '$3'"
}

# Like flows_expect_eq for long texts: shows only the lines that differ.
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
  s=$(flows_stty)
  for flag in icanon echo isig icrnl opost; do
    grep -qw -- "$flag" <<<"$s" || flows_fail "$what: terminal mode $flag not restored: $s"
  done
  flows_keys "echo shell-ok-\$((6*7))" Enter
  flows_wait_for "shell-ok-42"
}
