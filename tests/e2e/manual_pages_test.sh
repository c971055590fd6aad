#!/usr/bin/env bash
# The German manual pages say what the English ones say: the same sections
# with the same number of entries each, and the same words in bold in the
# same order (options, variables, values, commands, texts of the program),
# so that a change made to one page and not to the other fails here. Both
# format without a warning where man is installed.
source "$(dirname "$0")/lib.sh"
kdv_init manual_pages
MAN=$KDV_SOURCE/man
BOLD=$KDV_SOURCE/tests/e2e/tools/man_bold_words.pl
# The number of .TP entries of each section, in order: "5 12 0 ...".
shape() { awk '/^\.SH/ { if (n++) printf "%d ", tp; tp = 0 } /^\.TP/ { tp++ } END { print tp }' "$1"; }
for page in kormeldavinte-install kormeldavinte-command; do
  en=$MAN/$page.1 de=$MAN/de/$page.1
  [ -f "$de" ] || kdv_fail "$page has no German manual page ($de)"
  kdv_expect_eq "$page: sections and their entries, English against German" "$(shape "$en")" "$(shape "$de")"
  if ! diff <(perl "$BOLD" "$en") <(perl "$BOLD" "$de") >"$KDV_TMP/diff"; then
    cat "$KDV_TMP/diff"
    kdv_fail "$page: the bold words of the English (<) and the German (>) page differ"
  fi
  if command -v man >/dev/null; then
    for f in "$en" "$de"; do
      LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$f" 2>"$KDV_TMP/warn" >/dev/null
      [ ! -s "$KDV_TMP/warn" ] || kdv_fail "$f formats with warnings: $(cat "$KDV_TMP/warn")"
    done
  fi
done
echo "manual_pages: all checks passed"
