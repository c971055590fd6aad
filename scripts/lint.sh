#!/usr/bin/env bash
# make lint: the formatting check (.clang-format) over the C++ sources and
# clang-tidy (.clang-tidy) over src/, on the default build's
# compile_commands.json. Prints every finding; fails when there is one.
set -u
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
CLANG_TIDY=${CLANG_TIDY:-clang-tidy}
RUN_CLANG_TIDY=${RUN_CLANG_TIDY:-run-clang-tidy}
for tool in "$CLANG_FORMAT" "$CLANG_TIDY" "$RUN_CLANG_TIDY"; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is missing (Debian: apt-get install clang-format clang-tidy)"; exit 2; }
done
[ -f build/compile_commands.json ] || { echo "lint: no build/compile_commands.json; run make build first"; exit 2; }

failed=0
mapfile -t files < <(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'tools/*.cpp' 'bench/*.cpp' ':!tests/layering')
if ! "$CLANG_FORMAT" --dry-run --Werror "${files[@]}" 2>build/format.log; then
  echo "lint: places not formatted as .clang-format says, per file (make format fixes them):"
  grep 'error:' build/format.log | cut -d: -f1 | uniq -c
  failed=1
fi
if ! "$RUN_CLANG_TIDY" -clang-tidy-binary "$(command -v "$CLANG_TIDY")" -p build -j "$JOBS" -quiet \
    "$PWD/src/" >build/tidy.log 2>&1; then
  sed 's/\x1b\[[0-9;]*m//g' build/tidy.log | grep -E '(warning|error): ' | sort -u
  echo "lint: clang-tidy findings above (whole log: build/tidy.log)"
  failed=1
fi
[ "$failed" = 0 ] && echo "lint: clean"
exit "$failed"
