#!/bin/bash
# Runs the libFuzzer programs of a fuzz build, each for a while, on a working
# corpus seeded from tests/fuzz/corpus. Usage: run.sh BUILD_DIR SECONDS [TARGET]
set -eu
build=$1 seconds=$2 only=${3:-}
source=$(cd "$(dirname "$0")/../.." && pwd)
status=0
for program in "$build"/fuzz/fuzz_*; do
  name=${program##*/fuzz_}
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  work="$build/fuzz/corpus-$name"
  mkdir -p "$work" "$build/fuzz/crashes-$name"
  echo "== $name: $seconds s"
  if ! "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/fuzz/crashes-$name/" "$work" "$source/tests/fuzz/corpus/$name"; then
    echo "== $name FAILED: the input is in $build/fuzz/crashes-$name/"
    status=1
  fi
done
exit $status
