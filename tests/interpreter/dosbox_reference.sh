#!/bin/bash
# Runs DOS commands in DOSBox's shell, each in a fresh copy of the tree the
# interpreter's fidelity tests start from (C:\W with A.TXT, B.TXT, Z.BIN,
# Y.BIN and the directory S), and prints what each command said and the tree
# it left. This is how the expected trees in dos_fidelity_test.cpp were first
# recorded; it is not part of `make test` (DOSBox is no test dependency).
#
#   tests/interpreter/dosbox_reference.sh 'copy A.TXT+B.TXT C.OUT' 'ren A.TXT C.TXT'
#
# Needs the Debian package dosbox. Never give it `COPY NUL X` or `TYPE NUL`:
# DOSBox 0.74 reads endless zero bytes from NUL (the file size is capped).
set -euo pipefail
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for command in "$@"; do
  rm -rf "$work/c"
  mkdir -p "$work/c/W/S"
  printf 'aaa\r\n' >"$work/c/W/A.TXT"
  printf 'bbb\r\n' >"$work/c/W/B.TXT"
  printf 'zz\x1azz' >"$work/c/W/Z.BIN"
  printf 'yy\x1ayy' >"$work/c/W/Y.BIN"
  # A batch file: a long [autoexec] is dropped silently.
  printf '%s > C:\\OUT.LOG\r\n' "$command" >"$work/c/T.BAT"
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
  echo "## $command"
  tr -d '\r' <"$work/c/OUT.LOG" 2>/dev/null || true
  (cd "$work/c/W" && find . -mindepth 1 | sort | while read -r f; do
    if [ -d "$f" ]; then echo "  ${f#./}/"; continue; fi
    content=$(cat "$f"; printf x)
    printf '  %s: %q\n' "${f#./}" "${content%x}"
  done)
done
