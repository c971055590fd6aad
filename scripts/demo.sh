#!/usr/bin/env bash
# make demo: installs the sample distribution in a fresh sandbox under
# build/demo. A: holds a copy of the distribution and is the start
# directory, C: is an empty hard disk, D: a 360 KB medium (too small for the
# 600 KB the installation needs), and the printer writes to a file.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"

# The installer takes over the terminal: both ends must be one, checked
# before anything is built.
for fd in 0 1; do
  if [ ! -t $fd ]; then
    [ $fd = 0 ] && what="standard input" || what="standard output"
    echo "make demo: $what is not a terminal (a pipe or a file, as with '| tee')." >&2
    echo "make demo: run 'make demo' directly in a terminal of at least 80 x 24;" >&2
    echo "make demo: to keep a log of the build, run 'make build 2>&1 | tee log' first." >&2
    exit 1
  fi
done
rows=$(tput lines 2>/dev/null || echo 0)
cols=$(tput cols 2>/dev/null || echo 0)
if [ "$rows" -lt 24 ] || [ "$cols" -lt 80 ]; then
  echo "make demo: this terminal has $cols x $rows characters; the installer needs 80 x 24"
  echo "make demo: and asks you to enlarge the window until it has them."
fi

# Only the two programs and the sample distribution, with only what running
# needs (no test framework, no tmux).
bash "$root/scripts/ensure-deps.sh" run || exit 1
(cd "$root" && cmake --preset default >/dev/null &&
  cmake --build --preset default -j "${JOBS:-$(nproc)}" --target kormeldavinte-install kormeldavinte-command kdv_dist) ||
  exit 1

sandbox="$build/demo"
# The notes at the end name the sandbox from where make demo was started
# when it lies below, so that they fit 80 columns.
shown="$sandbox"
case "$sandbox" in "$PWD"/*) shown="${sandbox#"$PWD"/}" ;; esac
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
echo "Distribution (drive A:):      $shown/A"
echo "Installed files (drive C:):   $shown/C"
if [ -n "$(ls -A "$sandbox/C" 2>/dev/null)" ]; then
  (cd "$sandbox/C" && find . -mindepth 1 | sed 's|^\./|  |' | sort)
else
  echo "  (nothing installed on C:)"
fi
echo "360 KB medium (drive D:):     $shown/D"
echo "Printer output (LPT1):        $shown/drucker.txt"
[ -s "$sandbox/drucker.txt" ] || echo "  (nothing printed)"
echo "  The printer gets code page 437 with CR LF line ends, as on DOS; to read it:"
echo "  iconv -f CP437 -t UTF-8 $shown/drucker.txt | tr -d '\\r'"
exit "$status"
