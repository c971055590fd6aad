#!/usr/bin/env bash
# Runs the comparisons of `make bench`: our programs against the tools a
# user would otherwise reach for, on the same files and the same keys.
# Prints one table and writes it to build/bench/results.md.
#
# Environment: KDV_BUILD (build folder, default ./build), KDV_BENCH_RUNS
# (measured runs per program, default 5), KDV_BENCH_ONLY (a regular
# expression: only the comparisons whose section name matches; sections:
# viewer, text, burst, redraw, startup, menu, dropdown, link, copy,
# install, longnames, headless, framewriter, instructions), KDV_BENCH_AGAIN (how often a
# measurement with a missed bound is taken again, default 2).
#
# Every measuring program appends rows of the table to the file given with
# --results; a row's last column says "yes" or "**no**" for a figure held
# against a bound, "(reported)" or "—" for one that is only reported, and
# "**no figure**" when there is none. Bounds are set on what the program
# controls (CPU time, bytes, memory, instructions); wall times are reported
# beside them. A measurement with a missed bound is taken again, whole
# (see `measure`): other load on the machine can cost a program CPU time
# too (caches, frequency), but not every time.
set -u
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${KDV_BUILD:-$ROOT/build}" && pwd)
OUT=$BUILD/bench
HARNESS=$OUT/kdv_pty_bench
RUNS=${KDV_BENCH_RUNS:-5}
# Copies of many small files are the figures most moved by other load on the
# machine: their medians are taken over more runs (at least 11).
COPY_RUNS=$(( RUNS > 11 ? RUNS : 11 ))
OURS=$BUILD/kormeldavinte-install
COMMAND=$BUILD/kormeldavinte-command
RESULTS=$OUT/results.md
ROWS=$OUT/rows.md
AGAIN=${KDV_BENCH_AGAIN:-2}

if [ ! -x "$HARNESS" ]; then
  echo "bench: $HARNESS is missing; run 'make build' first" >&2
  exit 2
fi

# --- The peers ------------------------------------------------------------
# A missing peer is named and, as root on Debian, installed; its rows say
# so if it is still missing.
# valgrind is no peer: it counts the instructions of a key (its own section).
declare -A PEER_PACKAGE=([less]=less [dialog]=dialog [whiptail]=whiptail [cp]=coreutils [ls]=coreutils
  [valgrind]=valgrind [tmux]=tmux)
missing=()
for tool in less dialog whiptail cp ls valgrind tmux; do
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
    pkgs=()
    for tool in "${missing[@]}"; do pkgs+=("${PEER_PACKAGE[$tool]}"); done
    echo "bench: install them with: sudo apt-get install ${pkgs[*]}"
  fi
fi
have() { command -v "$1" >/dev/null; }
want() { [ -z "${KDV_BENCH_ONLY:-}" ] || [[ "$1" =~ $KDV_BENCH_ONLY ]]; }

# --- Test files -----------------------------------------------------------
rm -rf "$OUT/raw" "$OUT/sandbox" "$OUT/copy" "$OUT/doc.txt" "$OUT/text.txt" "$OUT/ends-empty.txt"
mkdir -p "$OUT/raw" "$OUT/sandbox/a" "$OUT/sandbox/c" "$OUT/sandbox/t" "$OUT/sandbox/e"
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
# Real text: paragraphs of full lines that end in a short one, headings,
# empty lines between them (as a shipped manual has).
TEXT=$OUT/text.txt
awk 'BEGIN {
  srand(11)
  n = split("der die das und oder eine einen Datei Verzeichnis Laufwerk Programm Anleitung " \
            "Drucker Seite Zeile Taste Fenster Eingabe Ausgabe Installation Diskette " \
            "kopieren lesen schreiben starten beenden waehlen Inhalt Text Hilfe Festplatte " \
            "Kapitel Abschnitt zeigt wird kann muss soll bitte jetzt dann wenn weil Sie " \
            "mit ohne auf unter neben nach vor dem den im am zum zur Beispiel", w, " ")
  lines = 0
  while (lines < 1440) {
    if (rand() < 0.2) {
      h = ""
      for (k = 2 + int(rand() * 4); k > 0; k--) h = h (h == "" ? "" : " ") toupper(substr(w[int(rand() * n) + 1], 1, 1)) substr(w[int(rand() * n) + 1], 2)
      print h; print ""; lines += 2
    }
    for (p = 2 + int(rand() * 6); p > 0; p--) {
      target = p == 1 ? 8 + int(rand() * 55) : 62 + int(rand() * 11)
      s = w[int(rand() * n) + 1]
      while (1) {
        word = w[int(rand() * n) + 1]
        if (length(s) + 1 + length(word) > target) break
        s = s " " word
      }
      print (p == 1 ? s "." : s); lines++
    }
    print ""; lines++
    if (rand() < 0.1) { print ""; lines++ }
  }
}' > "$TEXT"
# A document whose end is a page of empty lines.
ENDS_EMPTY=$OUT/ends-empty.txt
{ head -n 600 "$TEXT"; for _ in $(seq 40); do echo; done; } > "$ENDS_EMPTY"
sed 's/$/\r/' "$TEXT" > "$OUT/sandbox/t/QZ7.DOC"
sed 's/$/\r/' "$ENDS_EMPTY" > "$OUT/sandbox/e/QZ7.DOC"
# The start directory of a distribution also holds a program file.
for d in a t e; do printf 'MZ' > "$OUT/sandbox/$d/QZ7.COM"; done

: > "$ROWS"
FAILED=0
row() { printf '%s\n' "$1" >> "$ROWS"; }
# measure PROGRAM ARGS...: runs one measurement (PROGRAM --results FILE
# ARGS...) and adds its rows to the table. While a row misses its bound, the
# whole measurement is taken again, at most AGAIN times; the last one
# counts, and a row that missed before says so with its earlier ratios, so
# a miss that went away is still seen. A row fails only when it missed in
# every measurement.
measure() {
  local try=$OUT/rows.try missed=$OUT/rows.missed attempt=0 rc
  : > "$missed"
  while :; do
    : > "$try"
    "$1" --results "$try" "${@:2}"
    rc=$?
    grep -q '| \*\*no\*\* |$' "$try" || break
    [ "$attempt" -lt "$AGAIN" ] || break
    attempt=$((attempt + 1))
    # What and ratio of each missed row, for the note on the row at the end.
    awk -F' [|] ' '/[|] [*][*]no[*][*] [|]$/ { sub(/^[|] /, "", $1); print $1 "\t" ($5 == "—" ? $2 : $5) }' "$try" >> "$missed"
    echo "  a bound was missed: measuring again ($attempt of $AGAIN)"
  done
  [ "$rc" -eq 0 ] || FAILED=1
  awk -F' [|] ' -v OFS=' | ' '
    FILENAME == ARGV[1] { split($0, m, "\t"); before[m[1]] = before[m[1]] (before[m[1]] == "" ? "" : ", ") m[2]; next }
    {
      what = $1; sub(/^[|] /, "", what)
      if (what in before) {
        last = $NF; sub(/ [|]$/, "", last)
        $NF = last " (measured again; missed before with " before[what] ") |"
      }
      print
    }' "$missed" "$try" >> "$ROWS"
  rm -f "$try" "$missed"
}
missing_peer() {  # what, peer, reason
  row "| $1 | not measured: the peer is missing | $2 | not available: $3 | — | — | **no figure** |"
  echo "  $1: not available: $3"
  FAILED=1
}
bench() {  # harness arguments
  measure "$HARNESS" --runs "$RUNS" --raw-dir "$OUT/raw" "$@"
}

sandbox() {  # the start directory of ours: a, t or e
  printf '%s\n' --cwd "$OUT/sandbox/$1" --env "KORMELDAVINTE_DRIVE_A=$OUT/sandbox/$1" \
    --env "KORMELDAVINTE_DRIVE_C=$OUT/sandbox/c"
}
mapfile -t OURS_SANDBOX < <(sandbox a)
# Into the viewer through the menu (Anleitung, Lesen), then 34 pages down:
# lines 681 to 701 are on screen when the measured keys begin.
OURS_VIEWER=(--name ours "${OURS_SANDBOX[@]}"
  --keys "A L PgDn*34 [Down]Down [PgDn]PgDn [End]End [Home]Home" --quit "Esc Esc" -- "$OURS")

# --- Viewer ---------------------------------------------------------------
if want viewer; then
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
  else
    missing_peer "viewer" "dialog --textbox" "dialog is not installed"
  fi
fi

# --- Viewer on real text --------------------------------------------------
# Paragraphs, short and empty lines: ours 10 pages down (line 201 on top),
# less at the same line, dialog 10 of its pages down.
if want text; then
  mapfile -t text_box < <(sandbox t)
  mapfile -t empty_box < <(sandbox e)
  text_keys="[Down]Down [PgDn]PgDn [PgUp]PgUp [Up]Up"
  if have less; then
    bench --title "real text vs less" --name ours "${text_box[@]}" \
      --keys "A L PgDn*10 $text_keys [End]End [Home]Home" --quit "Esc Esc" -- "$OURS" \; \
      --name "less -S" --keys "2 0 1 g $text_keys [End]G [Home]g" --quit q -- less -S "$TEXT"
    # End in a document that ends in a page of empty lines.
    bench --title "page that turns blank vs less" --bound 3.0 --name ours "${empty_box[@]}" \
      --keys "A L [blank-End]End" --quit "Esc Esc" -- "$OURS" \; \
      --name "less -S" --keys "[blank-End]G" --quit q -- less -S "$ENDS_EMPTY"
  else
    missing_peer "real text" "less -S" "less is not installed"
  fi
  if have dialog; then
    bench --title "real text vs dialog" --name ours "${text_box[@]}" \
      --keys "A L PgDn*10 $text_keys [End]End [Home]Home" --quit "Esc Esc" -- "$OURS" \; \
      --name "dialog --textbox" --keys "PgDn*10 $text_keys [End]End [Home]Home" --quit Esc \
      -- dialog --textbox "$TEXT" 25 80
    bench --title "page that turns blank vs dialog" --name ours "${empty_box[@]}" \
      --keys "A L [blank-End]End" --quit "Esc Esc" -- "$OURS" \; \
      --name "dialog --textbox" --keys "[blank-End]End" --quit Esc -- dialog --textbox "$ENDS_EMPTY" 25 80
  else
    missing_peer "real text" "dialog --textbox" "dialog is not installed"
  fi
fi

# --- A burst of keys ------------------------------------------------------
# 1,000 Down keys written at once: the CPU time they cost and the time
# until the last output, besides the bytes.
if want burst; then
  mapfile -t text_box < <(sandbox t)
  for peer in less dialog; do
    if ! have "$peer"; then
      missing_peer "burst of 1,000 Down keys" "$peer" "$peer is not installed"
      continue
    fi
    if [ "$peer" = less ]; then
      peer_args=(--name "less -S" --keys "[burst]Down*1000" --quit q -- less -S "$TEXT")
    else
      peer_args=(--name "dialog --textbox" --keys "[burst]Down*1000" --quit Esc -- dialog --textbox "$TEXT" 25 80)
    fi
    bench --title "burst of 1,000 Down keys vs $peer" --name ours "${text_box[@]}" \
      --keys "A L [burst]Down*1000" --quit "Esc Esc" -- "$OURS" \; "${peer_args[@]}"
  done
fi

# --- Instructions of one key ---------------------------------------------
# Counted by valgrind, not timed: the same figure on every run. Ours is at
# lines 681 to 701 as in the viewer rows, less at line 680.
if want instructions; then
  if have valgrind && have tmux && have less; then
    counts() { bash "$ROOT/bench/key_instructions.sh" "$OUT/instructions" "$@"; }
    mapfile -t ours_counts < <(counts ours "$OUT/sandbox/a" "A L $(printf 'PgDn %.0s' $(seq 34))" "Down PgDn" \
      "Escape Escape" "KORMELDAVINTE_DRIVE_A=$OUT/sandbox/a" "KORMELDAVINTE_DRIVE_C=$OUT/sandbox/c" -- "$OURS")
    mapfile -t less_counts < <(counts less "$OUT" "6 8 0 g" "Down PgDn" "q" -- less -S "$DOC")
    for i in 0 1; do
      key=${ours_counts[$i]%% *}
      ours_n=${ours_counts[$i]#* } less_n=${less_counts[$i]#* }
      if [[ "$ours_n" =~ ^[0-9]+$ && "$less_n" =~ ^[0-9]+$ ]]; then
        ratio=$(awk -v a="$ours_n" -v b="$less_n" 'BEGIN { printf "%.2f", a / b }')
        holds=$(awk -v a="$ours_n" -v b="$less_n" 'BEGIN { print (a <= b ? "yes" : "**no**") }')
        fmt() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<< "$1"; }
        row "| viewer $key: instructions of one key (valgrind) | $(fmt "$ours_n") | less -S | $(fmt "$less_n") | $ratio | ≤ 1.0 | $holds |"
        echo "  viewer $key: instructions: ours $ours_n, less -S $less_n, ratio $ratio $holds"
      else
        row "| viewer ${key:-key}: instructions of one key (valgrind) | ${ours_n:-failed} | less -S | ${less_n:-failed} | — | ≤ 1.0 | **no figure** |"
        FAILED=1
      fi
    done
  else
    missing_peer "instructions of one key" "less -S" "valgrind, tmux or less is not installed"
  fi
fi

# --- The main screen again after the viewer --------------------------------
# Compared with our own first screen.
if want redraw; then
  bench --title "main screen after the viewer vs our first screen" \
    --name ours "${OURS_SANDBOX[@]}" --keys "A L PgDn*3 [redraw]Esc" --quit "Esc" -- "$OURS" \; \
    --name "ours, first screen" "${OURS_SANDBOX[@]}" --first-screen-as redraw --quit "Esc" -- "$OURS"
fi

if have dialog; then
  # --- Start-up -----------------------------------------------------------
  want startup && bench --title "start-up to the first complete screen" --startup \
    --name ours "${OURS_SANDBOX[@]}" --quit "Esc" -- "$OURS" \; \
    --name "dialog --textbox" --quit Esc -- dialog --textbox "$DOC" 25 80

  # --- Menu ---------------------------------------------------------------
  # Ours: Right on the bar (Programm to Anleitung), Enter opens its
  # drop-down, Down moves to the second item.
  want menu && bench --title "menu" --name ours "${OURS_SANDBOX[@]}" \
    --keys "[bar-Right]Right Enter [drop-down-Down]Down" --quit "Esc Esc Esc" -- "$OURS" \; \
    --name "dialog --menu" --keys "[bar-Right]Down [drop-down-Down]Down" --quit Esc \
    -- dialog --menu "Auswahl" 25 80 5 1 Eins 2 Zwei 3 Drei 4 Vier 5 Fuenf
elif want 'startup|menu'; then
  missing_peer "start-up and menu" "dialog" "dialog is not installed"
fi
if want dropdown; then
  if have whiptail; then
    bench --title "drop-down move vs whiptail" --name ours "${OURS_SANDBOX[@]}" \
      --keys "Right Enter [drop-down-Down]Down [drop-down-Up]Up" --quit "Esc Esc Esc" -- "$OURS" \; \
      --name "whiptail --menu" --keys "[drop-down-Down]Down [drop-down-Up]Up" --quit Esc \
      -- whiptail --menu "Auswahl" 25 80 5 1 Eins 2 Zwei 3 Drei 4 Vier 5 Fuenf
  else
    missing_peer "drop-down move" "whiptail --menu" "whiptail is not installed"
  fi
fi

# --- How the installer is linked -----------------------------------------
# The installer as built (position-independent, libtinfo from the system,
# the C++ run-time linked in) against itself with libtinfo linked in, with
# the C++ run-time shared, and without position independence: the price of
# each choice at start-up. A shared library maps whole pages where the
# static link packs only the code used; for libtinfo up to a fifth more is
# accepted for the system's library and its updates. The C++ run-time is
# linked in only while that is lighter: the row fails when it is not.
link_variant() {  # title, bound, program file, what it is
  local absent=()
  [ -x "$3" ] || absent=(--unavailable "$(basename "$3") was not built")
  bench --title "$1" --startup --bound "$2" \
    --name ours "${OURS_SANDBOX[@]}" --quit "Esc" -- "$OURS" \; \
    --name "$4" "${absent[@]}" "${OURS_SANDBOX[@]}" --quit "Esc" -- "$3"
}
if want link; then
  link_variant "start-up: libtinfo shared vs linked in" 1.2 "$OUT/kdv_install_static_tinfo" "libtinfo static"
  link_variant "start-up: PIE vs no PIE" 1.1 "$OUT/kdv_install_no_pie" "no PIE"
  link_variant "start-up: C++ run-time linked in vs shared" 1.0 "$OUT/kdv_install_shared_cxx" "C++ run-time shared"
fi

# --- COPY -----------------------------------------------------------------
absent_command=()
[ -x "$COMMAND" ] || absent_command=(--unavailable "kormeldavinte-command has not been built")
copy_set() {  # name, file count, file size in KB
  local src=$OUT/copy/$1 dst=$OUT/copy/target
  mkdir -p "$src"
  head -c $(( $2 * $3 ))K /dev/urandom |
    split -b "$3"K -a 4 -d --additional-suffix=.DAT - "$src/F"
  local prep="rm -rf '$dst' && mkdir -p '$dst' && sync"
  local verify="diff -rq '$src' '$dst' >/dev/null"
  bench --title "COPY $1" --warmup 1 --bound 1.1 \
    --name ours "${absent_command[@]}" --exec --prep "$prep" --verify "$verify" --cwd "$src" \
    --env "KORMELDAVINTE_DRIVE_A=$src" --env "KORMELDAVINTE_DRIVE_C=$dst" \
    -- "$COMMAND" '/C COPY A:\*.*    C:\' \; \
    --name "cp -r" --exec --prep "$prep" --verify "$verify" -- cp -r "$src/." "$dst/"
  rm -rf "$src" "$dst"
}
if want copy; then
  if have cp; then
    copy_set "20 x 10 MB" 20 10240
    copy_set "2000 x 100 KB" 2000 100
  else
    missing_peer "COPY" "cp -r" "cp is not installed"
  fi
fi

# --- The installation, made durable -----------------------------------------
# The whole installation replayed without a terminal (the five commands,
# every file synced before it is named, the target directory after) against
# the same files copied by cp -r and made durable with sync -f (one syncfs);
# and, for the sample, against cp -r alone, which leaves them in the cache.
install_set() {  # title, extra files of 10 KB beside the sample
  local src=$OUT/install/dist c=$OUT/install/c keys=$OUT/install/keys title=$1
  rm -rf "$OUT/install"
  mkdir -p "$src" "$c"
  cp "$BUILD/dist/"* "$src/"
  [ "$2" -eq 0 ] || head -c $(( $2 * 10 ))K /dev/urandom | split -b 10K -a 4 -d --additional-suffix=.DAT - "$src/F"
  printf 'P I Enter Enter J Esc\n' > "$keys"
  local prep="rm -rf '$c/WQZ7' && sync"
  local verify="diff -r '$src' '$c/WQZ7' >/dev/null"
  local ours=(--name ours --exec --prep "$prep" --verify "$verify" --cwd "$src"
    --env "KORMELDAVINTE_DRIVE_A=$src" --env "KORMELDAVINTE_DRIVE_C=$c" --env "KORMELDAVINTE_KEYS=$keys"
    --env "COMSPEC=$COMMAND" -- "$OURS")
  bench --title "$title, durable" --warmup 1 --bound "$3" "${ours[@]}" \; \
    --name "cp -r, sync -f" --exec --prep "$prep" --verify "$verify" \
    -- sh -c "mkdir '$c/WQZ7' && cp -r '$src/.' '$c/WQZ7/' && sync -f '$c/WQZ7'"
  [ "$2" -eq 0 ] && bench --title "$title, against a copy left in the cache" --warmup 1 --bound 10 "${ours[@]}" \; \
    --name "cp -r" --exec --prep "$prep" --verify "$verify" -- sh -c "mkdir '$c/WQZ7' && cp -r '$src/.' '$c/WQZ7/'"
  rm -rf "$OUT/install"
}
if want install; then
  if have cp && have sync; then
    install_set "installation of the sample" 0 3.0
    # Every file synced before it is named costs a sync per file, where
    # sync -f waits once: the price of never naming a file whose content is
    # not on the disk.
    install_set "installation of the sample and 1,000 files of 10 KB" 1000 2.0
  else
    missing_peer "installation" "cp -r, sync -f" "coreutils are not installed"
  fi
fi

# --- Long host names: COPY and DIR of N and 2 N files ----------------------
# Every name needs an alias, all of the same stem (LANGER~1.TXT and on).
long_set() {  # file count
  local src=$OUT/copy/long-$1 dst=$OUT/copy/target
  mkdir -p "$src"
  head -c "$1"K /dev/urandom | split -b 1K -a 4 -d --additional-suffix=.txt - "$src/langer Dateiname "
  local prep="rm -rf '$dst' && mkdir -p '$dst' && sync"
  # The copies carry the aliases as their names: the same contents, as a set.
  local sums="md5sum -- * | cut -d' ' -f1 | sort | md5sum"
  local verify="[ \"\$(cd '$src' && $sums)\" = \"\$(cd '$dst' && $sums)\" ]"
  bench --title "COPY of $1 long-named files" --runs "$COPY_RUNS" --warmup 1 --bound 1.3 \
    --name ours "${absent_command[@]}" --exec --prep "$prep" --verify "$verify" --cwd "$src" \
    --env "KORMELDAVINTE_DRIVE_A=$src" --env "KORMELDAVINTE_DRIVE_C=$dst" \
    -- "$COMMAND" '/C COPY A:\*.* C:\' \; \
    --name "cp -r" --exec --prep "$prep" --verify "[ \$(ls '$dst' | wc -l) -eq $1 ]" -- cp -r "$src/." "$dst/"
  bench --title "DIR of $1 long-named files" --runs "$COPY_RUNS" --warmup 1 --bound 3.0 \
    --name ours "${absent_command[@]}" --exec --cwd "$src" \
    --env "KORMELDAVINTE_DRIVE_A=$src" --env "KORMELDAVINTE_DRIVE_C=$OUT/sandbox/c" \
    -- "$COMMAND" '/C DIR A:\' \; \
    --name "ls -l" --exec -- ls -l "$src"
  rm -rf "$src" "$dst"
}
if want longnames; then
  if have cp && have ls; then
    long_set 4000
    long_set 8000
  else
    missing_peer "long names" "cp -r, ls -l" "coreutils are not installed"
  fi
fi
rm -rf "$OUT/copy"

# --- Viewer loading on the headless backend -------------------------------
# CPU time to load a 1,500-line document and show its first page.
if ! want headless; then
  :
elif [ ! -x "$OUT/kdv_viewer_load_bench" ]; then
  row "| viewer: load a 1,500-line document and show it, headless: CPU time | not available: kdv_viewer_load_bench was not built | — | — | — | under 10 ms | **no figure** |"
  FAILED=1
else
  measure "$OUT/kdv_viewer_load_bench"
  grep -q '^| viewer: load' "$ROWS" ||
    row "| viewer: load a 1,500-line document and show it, headless: CPU time | not available: kdv_viewer_load_bench failed (see above) | — | — | — | under 10 ms | **no figure** |"
fi

# --- The frame writer alone -------------------------------------------------
# CPU time to work out one frame of viewer moves over real text.
if want framewriter; then
  if [ ! -x "$OUT/kdv_frame_writer_bench" ]; then
    row "| frame writer: CPU per viewer frame | not available: kdv_frame_writer_bench was not built | — | — | — | reported | **no figure** |"
    FAILED=1
  else
    measure "$OUT/kdv_frame_writer_bench"
  fi
fi

# --- Installation on the headless backend --------------------------------
# CPU time per key event of a complete installation, as the distribution
# grows from 10 to 10,000 files.
if ! want headless; then
  :
elif [ ! -x "$OUT/kdv_install_bench" ]; then
  row "| whole installation, headless: CPU time per key event | not available: kdv_install_bench was not built (no src/app/installer.h) | — | — | — | reported | **no figure** |"
  echo "  whole installation: not available (kdv_install_bench was not built)"
  FAILED=1
else
  measure "$OUT/kdv_install_bench" --build "$BUILD"
  grep -q '^| whole installation' "$ROWS" ||
    row "| whole installation, headless: CPU time per key event | not available: kdv_install_bench failed (see above) | — | — | — | reported | **no figure** |"
fi

# --- Table ----------------------------------------------------------------
{
  echo "# Benchmark results"
  echo
  echo "Run of $(date -u '+%Y-%m-%d %H:%M UTC') on commit $(git -C "$ROOT" rev-parse --short HEAD 2>/dev/null || echo unknown);" \
       "$RUNS measured runs per program ($COPY_RUNS for COPY and DIR of long-named files), alternating; medians with minimum and maximum."
  echo "Terminal: pseudo-terminal of 80 x 25, TERM=xterm-256color; a step ends after 150 ms without output."
  echo "Bounds hold on CPU time, bytes and memory; wall times are reported beside them. A measurement with a" \
       "missed bound was taken again (up to $AGAIN times); such a row names its earlier figures."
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
