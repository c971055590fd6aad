# Shared helpers for end-to-end tests that drive a program in a tmux pane.
# Source this file, then:
#   kdv_init NAME                 private tmux socket and temp dir, cleaned up on exit
#   kdv_run [VAR=value ...] PROG [ARGS...]
#                                 starts PROG in a fresh 80 x 25 pane (KDV_ROWS
#                                 rows if set; TERM from
#                                 KDV_TERM, default tmux-256color; LANG C.UTF-8;
#                                 KORMELDAVINTE_SPEAKER=bell unless given);
#                                 when PROG ends its exit code and `stty -a` (and
#                                 `stty -g`) are recorded and an interactive shell
#                                 takes the pane
#   kdv_pid                       process id of the running PROG
#   kdv_wait_for TEXT [SECONDS]   waits until the pane shows TEXT (a fixed string)
#   kdv_wait_gone TEXT [SECONDS]  waits until the pane no longer shows TEXT
#   kdv_screen                    the pane's text, one line per row
#   kdv_screen_colours            the same with the colour escapes (capture-pane -e)
#   kdv_row N                     row N (1-based) of the pane's text
#   kdv_keys KEY...               tmux send-keys (key names); kdv_type TEXT sends literally
#   kdv_wait_exit [SECONDS]       waits for PROG's end and prints its exit code
#   kdv_stty                      `stty -a` as recorded after PROG ended
#   kdv_stty_saved                `stty -g` as recorded after PROG ended
#   kdv_resize COLS ROWS          resizes the pane's window
#   kdv_fail MESSAGE              prints the message and the screen, exits 1
#   kdv_expect_eq WHAT EXPECTED ACTUAL
#   kdv_messages [FILE]           a program's standard error (or standard input), each message on one
#                                 line again (see below)
#   kdv_message_count FILE        how many messages FILE holds
#   kdv_expect_message WHAT TEXT [FILE]   FILE (or standard input) holds the
#                                 messages TEXT, one per line, wrapped or not
set -u

KDV_BUILD=${KDV_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build}
KDV_SOURCE=${KDV_SOURCE:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}

kdv_init() {
  KDV_SOCKET_BASE="kdv-$1-$$-$RANDOM"
  KDV_RUNS=0
  KDV_SOCKET=$KDV_SOCKET_BASE
  KDV_TMP=$(mktemp -d "${TMPDIR:-/tmp}/kdv-$1.XXXXXX")
  trap kdv_cleanup EXIT
}

kdv_cleanup() {
  tmux -L "$KDV_SOCKET" kill-server 2>/dev/null || true
  rm -rf "$KDV_TMP"
}

kdv_tmux() { tmux -L "$KDV_SOCKET" "$@"; }

kdv_run() {
  # A fresh server per run: a server still shutting down must not be reused.
  kdv_tmux kill-server 2>/dev/null || true
  KDV_RUNS=$((KDV_RUNS + 1))
  KDV_SOCKET="$KDV_SOCKET_BASE-$KDV_RUNS"
  rm -f "$KDV_TMP/exit" "$KDV_TMP/pid" "$KDV_TMP/stty" "$KDV_TMP/stty-g"
  local env_args=()
  while [ $# -gt 0 ] && [[ "$1" == *=* ]]; do env_args+=("$1"); shift; done
  {
    echo '#!/bin/sh'
    echo 'ulimit -c 0'
    printf 'cd %q\n' "$PWD"
    # The bell unless the test chooses: no tones from the tests on a desktop.
    printf 'sh -c '\''echo $$ > "$0"; exec "$@"'\'' %q env TERM=%q LANG=C.UTF-8 KORMELDAVINTE_SPEAKER=bell' \
      "$KDV_TMP/pid" "${KDV_TERM:-tmux-256color}"
    for a in "${env_args[@]+"${env_args[@]}"}" "$@"; do printf ' %q' "$a"; done
    echo
    echo 'code=$?'
    printf 'stty -g > %q\n' "$KDV_TMP/stty-g"
    printf 'stty -a > %q\n' "$KDV_TMP/stty"
    printf 'echo $code > %q.part && mv %q.part %q\n' "$KDV_TMP/exit" "$KDV_TMP/exit" "$KDV_TMP/exit"
    echo "PS1='$ ' exec sh -i"
  } > "$KDV_TMP/run.sh"
  kdv_tmux -f /dev/null new-session -d -x 80 -y "${KDV_ROWS:-25}" "sh $KDV_TMP/run.sh"
  kdv_tmux set-option -g escape-time 0 >/dev/null
  local i
  for i in $(seq 1 100); do [ -s "$KDV_TMP/pid" ] && return 0; sleep 0.05; done
  kdv_fail "the program did not start"
}

kdv_pid() { cat "$KDV_TMP/pid"; }
kdv_screen() { kdv_tmux capture-pane -p; }
kdv_screen_colours() { kdv_tmux capture-pane -p -e; }
kdv_row() { kdv_screen | sed -n "$1p"; }
kdv_keys() { kdv_tmux send-keys "$@"; }
kdv_type() { kdv_tmux send-keys -l "$1"; }
kdv_resize() { kdv_tmux resize-window -x "$1" -y "$2"; }
kdv_stty() { cat "$KDV_TMP/stty"; }
kdv_stty_saved() { cat "$KDV_TMP/stty-g"; }

kdv_wait_for() {
  local text=$1 limit=${2:-10} i
  for i in $(seq 1 $((limit * 20))); do
    kdv_screen | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  kdv_fail "timed out waiting for: $text"
}

kdv_wait_gone() {
  local text=$1 limit=${2:-10} i
  for i in $(seq 1 $((limit * 20))); do
    kdv_screen | grep -qF -- "$text" || return 0
    sleep 0.05
  done
  kdv_fail "timed out waiting for this to go: $text"
}

kdv_wait_exit() {
  local limit=${1:-10} i
  for i in $(seq 1 $((limit * 20))); do
    if [ -f "$KDV_TMP/exit" ]; then cat "$KDV_TMP/exit"; return 0; fi
    sleep 0.05
  done
  kdv_fail "the program did not end"
}

kdv_fail() {
  echo "FAIL: $*" >&2
  echo "--- screen ---" >&2
  kdv_screen >&2 2>/dev/null || true
  exit 1
}

kdv_expect_eq() {
  [ "$2" = "$3" ] || kdv_fail "$1: expected '$2', got '$3'"
}

# The programs wrap a message longer than 80 columns: broken at a blank,
# or cut inside a word too long for a line (the line then has all 80
# columns), each continuation line indented by two blanks. kdv_messages
# joins them again for reading (a line of 80 columns counts as cut);
# kdv_expect_message compares exactly, taking either at such a line.
kdv_messages() {
  LC_ALL=C.UTF-8 perl -CSD -ne 'chomp; my $raw = $_;
    if (defined $m && s/^  (?=\S)//) { $m .= (length($prev) == 80 ? "" : " ") . $_; }
    else { print "$m\n" if defined $m; $m = $_; }
    $prev = $raw;
    END { print "$m\n" if defined $m }' "${1:--}"
}
# kdv_message_match is|has TEXT [FILE]: the messages are TEXT (one per line),
# or hold it.
kdv_message_match() {
  LC_ALL=C.UTF-8 perl -CSDA -e 'my ($mode, $want, $file) = @ARGV;
    open(my $in, "<", $file) or die "$file: $!";
    # The messages with "\x{1}" where a blank may or may not have been.
    my ($text, $prev) = ("", undef);
    while (<$in>) {
      chomp; my $raw = $_;
      if (defined $prev && s/^  (?=\S)//) { $text .= length($prev) == 80 ? "\x{1}" : " "; }
      elsif (defined $prev) { $text .= "\n"; }
      $text .= $_; $prev = $raw;
    }
    if ($mode eq "is") {
      my $re = join "(?: )?", map { quotemeta } split /\x{1}/, $text, -1;
      exit !($want =~ /\A$re\z/);
    }
    my $pattern = join "\x{1}?", map { $_ eq " " ? "[ \x{1}]" : quotemeta } split //, $want;
    exit !($text =~ /$pattern/);' "$1" "$2" "${3:-/dev/stdin}"
}
# kdv_expect_message WHAT TEXT [FILE]: the messages in FILE are TEXT.
kdv_expect_message() {
  local got
  got=$(cat "${3:-/dev/stdin}")
  kdv_message_match is "$2" <(printf '%s\n' "$got") || kdv_fail "$1: expected '$2', got '$got'"
}
kdv_message_count() { grep -cv "^  [^ ]" "$1"; }

# kdv_mode_set FLAG STTY_TEXT: true when FLAG is on in `stty -a` output
# (a plain word match would also take "-icanon" for "icanon").
kdv_mode_set() { grep -qE "(^|[ ;])$1([ ;]|\$)" <<<"$2"; }
