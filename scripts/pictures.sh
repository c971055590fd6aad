#!/usr/bin/env bash
# make pictures: renders the screens of real installer runs to
# docs/pictures/*.png (see tools/screenshots.cpp). The glyphs come from the
# Terminus console font of Debian's console-setup-linux package (SIL Open
# Font License); box lines, blocks and shades are drawn by the tool itself.
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build"
font_package=console-setup-linux
font=/usr/share/consolefonts/Uni2-Terminus16.psf.gz

if [ ! -f "$font" ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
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

psf="$build/pictures/font.psf"
mkdir -p "$build/pictures"
gzip -dc "$font" > "$psf"
rm -f "$root"/docs/pictures/*.png
"$build/kdv_screenshots" "$build/dist" "$build/kormeldavinte-command" "$psf" "$root/docs/pictures"
echo "make pictures: $(ls "$root"/docs/pictures/*.png | wc -l) pictures in docs/pictures/"
