#!/bin/bash
# Runs DOS commands in DOSBox's shell, each in a fresh copy of the tree the
# interpreter's fidelity tests start from (C:\W with A.TXT, B.TXT, Z.BIN,
# Y.BIN and the directory S), and prints what each command said and the tree
# it left. This is how the expected trees in dos_fidelity_test.cpp were first
# recorded; it is not part of `make test` (DOSBox is no test dependency).
#
#   tests/interpreter/dosbox_reference.sh 'copy A.TXT+B.TXT C.OUT' 'ren A.TXT C.TXT'
#   tests/interpreter/dosbox_reference.sh --compare 'dir /b' 'vol'
#   tests/interpreter/dosbox_reference.sh --compare --all
#   tests/interpreter/dosbox_reference.sh --random 50 [SEED]
#
# --compare runs each command in the bundled interpreter too (build/ or
# $KDV_BUILD) and prints both, marked "same" or "differs"; the interpreter
# speaks German, so its texts always differ: compare the trees, the names and
# the numbers. --all runs the list below: the commands of the prompt
# (docs/commands.md says where DOSBox departs from MS-DOS, and there MS-DOS
# holds).
#
# --random N runs N random sequences of four commands, each sequence once in
# DOSBox (as a batch file) and once at the bundled interpreter's prompt, and
# compares only the trees they leave: the commands are those where DOSBox
# follows MS-DOS, so every difference is a fault to look at.
#
# A command with its own redirection (>) keeps it; any other command's output
# is caught in C:\OUT.LOG. Needs the Debian package dosbox. Never give it
# `COPY NUL X` or `TYPE NUL`: DOSBox 0.74 reads endless zero bytes from NUL
# (the file size is capped).
set -euo pipefail
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 2; }
compare=0 random=0
if [ "${1:-}" = --compare ]; then compare=1; shift; fi
if [ "${1:-}" = --random ]; then random=${2:-20}; RANDOM=${3:-1}; set --; fi
commands=("$@")
if [ "${1:-}" = --all ]; then
  commands=(
    'dir' 'dir S\*.*' 'dir S' 'dir S\?' 'dir C:\' 'dir /w' 'dir/w' 'dir /b' 'dir /s' 'dir /s /b' 'dir /l'
    'dir /a' 'dir /ad' 'dir /a:d' 'dir /a-d' 'dir /o' 'dir /on' 'dir /o-n' 'dir /os' 'dir /x' 'dir /p'
    'vol' 'vol c:' 'rem del *.*' 'set' 'set X=1' 'path' 'prompt $n$g' 'verify' 'verify on' 'break' 'date' 'time'
    'echo,hallo' 'echo;hallo' 'cd;' 'copy A.TXT;X.TXT' 'copy A.TXT,X.TXT' 'copy A.TXT=X.TXT'
    'echo hallo > X.TXT' 'echo hallo >> A.TXT' 'type A.TXT > S\A.TXT' 'dir > NUL' 'echo j | del *.*'
    'copy /b A.TXT+,,' 'copy *.TXT+*.BIN *.OUT' 'copy A.TXT+B.TXT' 'copy B.TXT+A.TXT A.TXT' 'copy *.TXT S'
    'del /p A.TXT' 'md /?' 'copy /?'
  )
fi
build=${KDV_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_tree() {
  rm -rf "$work/c"
  mkdir -p "$work/c/W/S"
  printf 'aaa\r\n' >"$work/c/W/A.TXT"
  printf 'bbb\r\n' >"$work/c/W/B.TXT"
  printf 'zz\x1azz' >"$work/c/W/Z.BIN"
  printf 'yy\x1ayy' >"$work/c/W/Y.BIN"
}

show_tree() {
  (cd "$work/c/W" && find . -mindepth 1 | sort | while read -r f; do
    if [ -d "$f" ]; then echo "  ${f#./}/"; continue; fi
    content=$(cat "$f"; printf x)
    printf '  %s: %q\n' "${f#./}" "${content%x}"
  done)
}

in_dosbox() {
  fresh_tree
  # A batch file: a long [autoexec] is dropped silently.
  if [[ $1 == *'>'* ]]; then
    printf '%s\r\n' "$1" >"$work/c/T.BAT"
  else
    printf '%s > C:\\OUT.LOG\r\n' "$1" >"$work/c/T.BAT"
  fi
  in_dosbox_batch
  tr -d '\r' <"$work/c/OUT.LOG" 2>/dev/null || true
  rm -f "$work/c/OUT.LOG" "$work/c/T.BAT"
  show_tree
}

# Runs C:\T.BAT in DOSBox, in C:\W.
in_dosbox_batch() {
  cat >"$work/dosbox.conf" <<EOC
[cpu]
cycles=max
[autoexec]
mount c "$work/c"
c:
cd \\W
call C:\\T.BAT
exit
EOC
  ( ulimit -f 200000
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 30 dosbox -conf "$work/dosbox.conf" -noconsole \
      >/dev/null 2>&1 ) || true
  rm -f "$work/c/T.BAT"
}

in_interpreter() {
  fresh_tree
  (cd "$work/c/W" && KORMELDAVINTE_DRIVE_C="$work/c" "$build/kormeldavinte-command" "/C $1" </dev/null 2>&1 |
    iconv -f CP437 -t UTF-8 | tr -d '\r') || true
  show_tree
}

if [ "$random" != 0 ]; then
  vocabulary=(
    'md D1' 'md S\D2' 'cd S' 'cd ..' 'cd \W' 'rd D1' 'rd S\D2' 'copy A.TXT C.TXT' 'copy B.TXT S'
    'copy A.TXT S\E.TXT' 'del C.TXT' 'del S\A.TXT' 'del S\*.TXT' 'ren C.TXT D.TXT'
    'echo x > N.TXT' 'echo y >> N.TXT' 'type A.TXT > T.TXT' 'type B.TXT >> T.TXT' 'dir > L.TXT'
  )
  same=0
  for ((n = 1; n <= random; n++)); do
    lines=()
    for k in 1 2 3 4; do lines+=("${vocabulary[RANDOM % ${#vocabulary[@]}]}"); done
    fresh_tree
    printf '%s\r\n' "${lines[@]}" >"$work/c/T.BAT"
    in_dosbox_batch
    theirs=$(show_tree | grep -v 'L.TXT')
    fresh_tree
    (cd "$work/c/W" && printf '%s\n' "${lines[@]}" EXIT |
      KORMELDAVINTE_DRIVE_C="$work/c" "$build/kormeldavinte-command" >/dev/null 2>&1) || true
    ours=$(show_tree | grep -v 'L.TXT')
    if [ "$theirs" = "$ours" ]; then
      same=$((same + 1))
    else
      echo "## differs: ${lines[*]}"
      diff <(echo "$theirs") <(echo "$ours") | sed 's/^/   /' || true
    fi
  done
  echo "$same of $random sequences left the same tree"
  exit 0
fi

for command in "${commands[@]}"; do
  echo "## $command"
  if [ "$compare" = 0 ]; then
    in_dosbox "$command"
    continue
  fi
  dosbox_says=$(in_dosbox "$command")
  ours=$(in_interpreter "$command")
  if [ "$dosbox_says" = "$ours" ]; then echo "same"; else echo "differs"; fi
  echo "-- DOSBox"
  echo "$dosbox_says"
  echo "-- kormeldavinte-command"
  echo "$ours"
done
