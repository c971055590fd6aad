#!/usr/bin/env bash
# make pictures: renders the screens of real installer runs to
# docs/pictures/*.png (see tools/screenshots.cpp). The glyphs come from the
# Terminus console font of Debian's console-setup-linux package (SIL Open
# Font License); box lines, blocks and shades are drawn by the tool itself.
#
#   pictures.sh           renders docs/pictures/ anew
#   pictures.sh --check   renders into a temporary folder and fails when a
#                         picture differs from docs/pictures/, is missing
#                         there or is no longer drawn (the ctest "pictures")
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KDV_BUILD:-$root/build}"
font_package=console-setup-linux
font=/usr/share/consolefonts/Uni2-Terminus16.psf.gz
check=no
[ "${1:-}" = --check ] && check=yes

if [ ! -f "$font" ]; then
  if [ $check = no ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "make pictures: the screen font $font is missing; installing $font_package with apt-get."
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$font_package" >/dev/null
  else
    echo "make pictures: the screen font $font is missing." >&2
    echo "Install it with: sudo apt-get install $font_package" >&2
    exit 1
  fi
fi

for f in kdv_screenshots kormeldavinte-command dist/QZ7.DOC; do
  if [ ! -e "$build/$f" ]; then
    echo "make pictures: $build/$f is missing; run 'make build' first." >&2
    exit 1
  fi
done

if [ $check = yes ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/kdv-pictures.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  gzip -dc "$font" > "$work/font.psf"
  "$build/kdv_screenshots" "$build/dist" "$build/kormeldavinte-command" "$work/font.psf" "$work/out" >/dev/null
  faults=0
  for drawn in "$work"/out/*.png; do
    name=$(basename "$drawn")
    if [ ! -f "$root/docs/pictures/$name" ]; then
      echo "docs/pictures/$name is missing" >&2; faults=$((faults + 1))
    elif ! cmp -s "$drawn" "$root/docs/pictures/$name"; then
      echo "docs/pictures/$name differs from what the program draws" >&2; faults=$((faults + 1))
    fi
  done
  for held in "$root"/docs/pictures/*.png; do
    [ -f "$work/out/$(basename "$held")" ] || { echo "docs/pictures/$(basename "$held") is no longer drawn" >&2; faults=$((faults + 1)); }
  done
  if [ $faults -gt 0 ]; then
    echo "make pictures: $faults picture(s) out of date; run 'make pictures' and commit docs/pictures/" >&2
    exit 1
  fi
  echo "make pictures: the $(ls "$work"/out/*.png | wc -l) pictures in docs/pictures/ are what the program draws"
  exit 0
fi

psf="$build/pictures/font.psf"
mkdir -p "$build/pictures"
gzip -dc "$font" > "$psf"
rm -f "$root"/docs/pictures/*.png
"$build/kdv_screenshots" "$build/dist" "$build/kormeldavinte-command" "$psf" "$root/docs/pictures"
echo "make pictures: $(ls "$root"/docs/pictures/*.png | wc -l) pictures in docs/pictures/"
