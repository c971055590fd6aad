#!/usr/bin/env bash
# Runs the comparisons of `make bench`: our programs against the tools a
# user would otherwise reach for, on the same files and the same keys.
# Prints one table and writes it to build/bench/results.md.
#
# Environment: KDV_BUILD (build folder, default ./build), KDV_BENCH_RUNS
# (measured runs per program, default 5).
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${KDV_BUILD:-$ROOT/build}" && pwd)
OUT=$BUILD/bench
HARNESS=$OUT/kdv_pty_bench
RUNS=${KDV_BENCH_RUNS:-5}
OURS=$BUILD/kormeldavinte-install
COMMAND=$BUILD/kormeldavinte-command
RESULTS=$OUT/results.md
ROWS=$OUT/rows.md

if [ ! -x "$HARNESS" ]; then
  echo "bench: $HARNESS is missing; run 'make build' first" >&2
  exit 2
fi

# --- The peers ------------------------------------------------------------
# A missing peer is named and, as root on Debian, installed; its rows say
# so if it is still missing.
declare -A PEER_PACKAGE=([less]=less [dialog]=dialog [cp]=coreutils)
missing=()
for tool in less dialog cp; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench: peer programs missing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    pkgs=()
    for tool in "${missing[@]}"; do pkgs+=("${PEER_PACKAGE[$tool]}"); done
    echo "bench: installing ${pkgs[*]} with apt-get"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${pkgs[@]}" >/dev/null 2>&1 ||
      { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${pkgs[@]}" >/dev/null; }
  else
    echo "bench: install them with: sudo apt-get install ${missing[*]/cp/coreutils}"
  fi
fi
have() { command -v "$1" >/dev/null; }

# --- Test files -----------------------------------------------------------
rm -rf "$OUT/raw" "$OUT/sandbox" "$OUT/copy" "$OUT/doc.txt"
mkdir -p "$OUT/raw" "$OUT/sandbox/a" "$OUT/sandbox/c"
DOC=$OUT/doc.txt
# 1,500 lines of exactly 70 characters, words in a fixed pseudo-random
# order so that no two lines are alike (a renderer cannot get a page move
# cheap by reusing the old rows).
awk 'BEGIN {
  srand(7)
  n = split("der die das und oder Datei Verzeichnis Laufwerk Programm Anleitung " \
            "Drucker Seite Zeile Taste Fenster Menue Eingabe Ausgabe Installation " \
            "kopieren lesen schreiben starten beenden waehlen Inhalt Text Hilfe " \
            "Kapitel Abschnitt zeigt wird kann muss soll bitte jetzt dann wenn weil " \
            "mit ohne auf unter neben", w, " ")
  for (i = 1; i <= 1500; i++) {
    s = ""
    while (length(s) < 70) s = s w[int(rand() * n) + 1] " "
    s = substr(s, 1, 70); sub(/ $/, ".", s)
    print s
  }
}' > "$DOC"
# The same text for ours as a DOS text file (CR LF line ends); the peers
# read it with Unix line ends, so that neither shows a stray ^M.
sed 's/$/\r/' "$DOC" > "$OUT/sandbox/a/QZ7.DOC"
# The start directory of a distribution also holds a program file.
printf 'MZ' > "$OUT/sandbox/a/QZ7.COM"

: > "$ROWS"
FAILED=0
row() { printf '%s\n' "$1" >> "$ROWS"; }
missing_peer() {  # what, peer, reason
  row "| $1 | not measured: the peer is missing | $2 | not available: $3 | — | — | **no figure** |"
  echo "  $1: not available: $3"
  FAILED=1
}
bench() {  # harness arguments
  "$HARNESS" --runs "$RUNS" --results "$ROWS" --raw-dir "$OUT/raw" "$@" || FAILED=1
}

OURS_SANDBOX=(--cwd "$OUT/sandbox/a"
  --env "KORMELDAVINTE_DRIVE_A=$OUT/sandbox/a" --env "KORMELDAVINTE_DRIVE_C=$OUT/sandbox/c")
# Into the viewer through the menu (Anleitung, Lesen), then 34 pages down:
# lines 681 to 701 are on screen when the measured keys begin.
OURS_VIEWER=(--name ours "${OURS_SANDBOX[@]}"
  --keys "A L PgDn*34 [Down]Down [PgDn]PgDn [End]End [Home]Home" --quit "Esc Esc" -- "$OURS")

# --- Viewer ---------------------------------------------------------------
if have less; then
  bench --title "viewer vs less (g, G for Home, End)" "${OURS_VIEWER[@]}" \; \
    --name "less -S" --keys "6 8 0 g [Down]Down [PgDn]PgDn [End]G [Home]g" --quit q -- less -S "$DOC"
else
  missing_peer "viewer" "less -S" "less is not installed"
fi
if have dialog; then
  bench --title "viewer vs dialog" "${OURS_VIEWER[@]}" \; \
    --name "dialog --textbox" --keys "PgDn*33 [Down]Down [PgDn]PgDn [End]End [Home]Home" --quit Esc \
    -- dialog --textbox "$DOC" 25 80

  # --- Start-up -----------------------------------------------------------
  bench --title "start-up to the first complete screen" --startup \
    --name ours "${OURS_SANDBOX[@]}" --quit "Esc" -- "$OURS" \; \
    --name "dialog --textbox" --quit Esc -- dialog --textbox "$DOC" 25 80

  # --- Menu ---------------------------------------------------------------
  # Ours: Right on the bar (Programm to Anleitung), Enter opens its
  # drop-down, Down moves to the second item.
  bench --title "menu" --name ours "${OURS_SANDBOX[@]}" \
    --keys "[bar-Right]Right Enter [drop-down-Down]Down" --quit "Esc Esc Esc" -- "$OURS" \; \
    --name "dialog --menu" --keys "[bar-Right]Down [drop-down-Down]Down" --quit Esc \
    -- dialog --menu "Auswahl" 25 80 5 1 Eins 2 Zwei 3 Drei 4 Vier 5 Fuenf
else
  missing_peer "viewer, start-up and menu" "dialog" "dialog is not installed"
fi

# --- How the installer is linked -----------------------------------------
# The installer as built (position-independent, ncursesw from the system)
# against itself with ncursesw linked in, and without position
# independence: the price of each choice at start-up. Shared ncursesw maps
# whole library pages where the static link packs only the code used; up
# to a fifth more is accepted for the system's library and its updates.
link_variant() {  # title, bound, program file, what it is
  local absent=()
  [ -x "$3" ] || absent=(--unavailable "$(basename "$3") was not built")
  bench --title "$1" --startup --bound "$2" \
    --name ours "${OURS_SANDBOX[@]}" --quit "Esc" -- "$OURS" \; \
    --name "$4" "${absent[@]}" "${OURS_SANDBOX[@]}" --quit "Esc" -- "$3"
}
link_variant "start-up: ncursesw shared vs linked in" 1.2 "$OUT/kdv_install_static_ncursesw" "ncursesw static"
link_variant "start-up: PIE vs no PIE" 1.1 "$OUT/kdv_install_no_pie" "no PIE"

# --- COPY -----------------------------------------------------------------
copy_set() {  # name, file count, file size in KB
  local src=$OUT/copy/$1 dst=$OUT/copy/target
  mkdir -p "$src"
  head -c $(( $2 * $3 ))K /dev/urandom |
    split -b "$3"K -a 4 -d --additional-suffix=.DAT - "$src/F"
  local absent=()
  [ -x "$COMMAND" ] || absent=(--unavailable "kormeldavinte-command has not been built")
  local prep="rm -rf '$dst' && mkdir -p '$dst' && sync"
  local verify="diff -rq '$src' '$dst' >/dev/null"
  bench --title "COPY $1" --warmup 1 --bound 1.1 \
    --name ours "${absent[@]}" --exec --prep "$prep" --verify "$verify" --cwd "$src" \
    --env "KORMELDAVINTE_DRIVE_A=$src" --env "KORMELDAVINTE_DRIVE_C=$dst" \
    -- "$COMMAND" '/C COPY A:\*.*    C:\' \; \
    --name "cp -r" --exec --prep "$prep" --verify "$verify" -- cp -r "$src/." "$dst/"
  rm -rf "$src" "$dst"
}
if have cp; then
  copy_set "20 x 10 MB" 20 10240
  copy_set "2000 x 100 KB" 2000 100
else
  missing_peer "COPY" "cp -r" "cp is not installed"
fi
rm -rf "$OUT/copy"

# --- Viewer loading on the headless backend -------------------------------
# CPU time to load a 1,500-line document and show its first page.
if [ ! -x "$OUT/kdv_viewer_load_bench" ]; then
  row "| viewer: load a 1,500-line document and show it, headless: CPU time | not available: kdv_viewer_load_bench was not built | — | — | — | under 10 ms | **no figure** |"
  FAILED=1
elif ! "$OUT/kdv_viewer_load_bench" --results "$ROWS"; then
  grep -q '^| viewer: load' "$ROWS" ||
    row "| viewer: load a 1,500-line document and show it, headless: CPU time | not available: kdv_viewer_load_bench failed (see above) | — | — | — | under 10 ms | **no figure** |"
  FAILED=1
fi

# --- Installation on the headless backend --------------------------------
# CPU time per key event of a complete installation, as the distribution
# grows from 10 to 10,000 files.
if [ ! -x "$OUT/kdv_install_bench" ]; then
  row "| whole installation, headless: CPU time per key event | not available: kdv_install_bench was not built (no src/app/installer.h) | — | — | — | reported | **no figure** |"
  echo "  whole installation: not available (kdv_install_bench was not built)"
  FAILED=1
elif ! "$OUT/kdv_install_bench" --build "$BUILD" --results "$ROWS"; then
  grep -q '^| whole installation' "$ROWS" ||
    row "| whole installation, headless: CPU time per key event | not available: kdv_install_bench failed (see above) | — | — | — | reported | **no figure** |"
  FAILED=1
fi

# --- Table ----------------------------------------------------------------
{
  echo "# Benchmark results"
  echo
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on commit $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown);" \
       "$RUNS measured runs per program, alternating; medians with minimum and maximum."
  echo "Terminal: pseudo-terminal of 80 x 25, TERM=xterm-256color; a step ends after 150 ms without output."
  echo
  echo "| What | Ours | Against | Peer | Ratio ours/peer | Bound | Holds |"
  echo "|---|---|---|---|---|---|---|"
  cat "$ROWS"
} > "$RESULTS"
rm -f "$ROWS"
echo
cat "$RESULTS"
echo
echo "Raw output of each measured step: $OUT/raw/"
if grep -q '\*\*no' "$RESULTS"; then
  echo "bench: some bounds do not hold or have no figure (see the table)"
  FAILED=1
fi
exit $FAILED
