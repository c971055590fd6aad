#!/usr/bin/env bash
# make demo: installs the sample distribution in a fresh sandbox under
# build/demo. A: holds a copy of the distribution and is the start
# directory, C: is an empty hard disk, D: a 360 KB medium (too small for the
# 600 KB the installation needs), and the printer writes to a file.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

if [ ! -t 0 ]; then
  echo "make demo: standard input is not a terminal; run it from an interactive terminal." >&2
  exit 1
fi
if [ ! -x "$build/kormeldavinte-install" ] || [ ! -f "$build/dist/QZ7.DOC" ]; then
  echo "make demo: $build/kormeldavinte-install or $build/dist is missing; run 'make build' first." >&2
  exit 1
fi

sandbox="$build/demo"
rm -rf "$sandbox"
mkdir -p "$sandbox/A" "$sandbox/C" "$sandbox/D"
cp -R "$build/dist/." "$sandbox/A/"

export KORMELDAVINTE_DRIVE_A="$sandbox/A"
export KORMELDAVINTE_DRIVE_C="$sandbox/C"
export KORMELDAVINTE_DRIVE_D="$sandbox/D"
export KORMELDAVINTE_DRIVE_D_SIZE=368640
export KORMELDAVINTE_LPT1="$sandbox/drucker.txt"
# The bundled command interpreter carries out the installation's commands.
if [ -x "$build/kormeldavinte-command" ]; then
  export COMSPEC="$build/kormeldavinte-command"
fi

cd "$sandbox/A"
"$build/kormeldavinte-install"
status=$?

echo
echo "The installer ended with exit code $status."
echo "Distribution (drive A:):      $sandbox/A"
echo "Installed files (drive C:):   $sandbox/C"
if [ -n "$(ls -A "$sandbox/C" 2>/dev/null)" ]; then
  (cd "$sandbox/C" && find . -mindepth 1 | sed 's|^\./|  |' | sort)
else
  echo "  (nothing installed on C:)"
fi
echo "360 KB medium (drive D:):     $sandbox/D"
if [ -s "$sandbox/drucker.txt" ]; then
  echo "Printer output (LPT1):        $sandbox/drucker.txt"
else
  echo "Printer output (LPT1):        $sandbox/drucker.txt"
  echo "  (nothing printed)"
fi
exit "$status"
