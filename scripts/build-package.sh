#!/usr/bin/env bash
# Builds the Debian binary package and its debug symbols from debian/ with
# dpkg-buildpackage, in a fresh copy of the source tree below OUTDIR, so
# that the build neither sees this tree's build folders nor writes beside
# the repository. The packages, .buildinfo and .changes end up in OUTDIR.
#   build-package.sh OUTDIR
# DEB_BUILD_OPTIONS is passed on (default: parallel=<processors>).
set -eu
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
copy=$out/kormeldavinte-install
rm -rf "$copy"
mkdir "$copy"
# The files of the repository as they are in the work tree: tracked and new
# ones, nothing ignored (a tracked file deleted here is left out).
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -C "$copy" -xf -
else
  tar -C "$root" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$copy" -xf -
fi
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-parallel=$(nproc)}
status=0
(cd "$copy" && dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 || status=$?
rm -rf "$copy"
if [ $status -ne 0 ]; then
  tail -n 40 "$out/build.log" >&2
  echo "dpkg-buildpackage failed (exit $status); the whole log is $out/build.log" >&2
  exit 1
fi
ls "$out"/*.deb
