#!/bin/bash
# Runs DOS commands in DOSBox's shell, each in a fresh copy of the tree the
# interpreter's fidelity tests start from (C:\W with A.TXT, B.TXT, Z.BIN,
# Y.BIN and the directory S), and prints what each command said and the tree
# it left. This is how the expected trees in dos_fidelity_test.cpp were first
# recorded; it is not part of `make test` (DOSBox is no test dependency).
#
#   tests/interpreter/dosbox_reference.sh 'copy A.TXT+B.TXT C.OUT' 'ren A.TXT C.TXT'
#   tests/interpreter/dosbox_reference.sh --compare 'dir /b' 'vol'
#   tests/interpreter/dosbox_reference.sh --compare --all
#   tests/interpreter/dosbox_reference.sh --random 300 [SEED]
#
# --compare runs each command in the bundled interpreter too (build/ or
# $KDV_BUILD) and prints both, marked "same" or "differs"; the interpreter
# speaks German, so its texts always differ: compare the trees, the names and
# the numbers. --all runs the list below: the commands of the prompt
# (docs/commands.md says where DOSBox departs from MS-DOS, and there MS-DOS
# holds).
#
# --random N [SEED] runs N random sequences of five commands (KDV_LENGTH),
# each once in DOSBox (as a batch file) and once at the bundled interpreter's
# prompt, with SET COPYCMD=/Y first in both (see random_differential). It
# compares each command's output, through a table of message pairs, and the
# trees the sequences leave. Where DOSBox departs from MS-DOS, the departure
# table says how and what MS-DOS does, and every sequence that agrees only
# through it is listed with the rule's name: "identical", "identical but for
# known DOSBox departures", or "differ" (a fault to look at, or a rule still
# missing). Sequences run KDV_GROUP (20) to one DOSBox start, each on its own
# mounted tree, with KDV_JOBS (at most 4) DOSBox starts at once.
#
# A command with its own redirection (>) keeps it; any other command's output
# is caught in C:\OUT.LOG. Needs the Debian package dosbox. Never give it
# `COPY NUL X` or `TYPE NUL`: DOSBox 0.74 reads endless zero bytes from NUL
# (the file size is capped).
set -euo pipefail
command -v dosbox >/dev/null || { echo "dosbox is not installed" >&2; exit 2; }
compare=0 random=0
if [ "${1:-}" = --compare ]; then compare=1; shift; fi
if [ "${1:-}" = --random ]; then random=${2:-20}; RANDOM=${3:-1}; set --; fi
commands=("$@")
if [ "${1:-}" = --all ]; then
  commands=(
    'dir' 'dir S\*.*' 'dir S' 'dir S\?' 'dir C:\' 'dir /w' 'dir/w' 'dir /b' 'dir /s' 'dir /s /b' 'dir /l'
    'dir /a' 'dir /ad' 'dir /a:d' 'dir /a-d' 'dir /o' 'dir /on' 'dir /o-n' 'dir /os' 'dir /x' 'dir /p'
    'vol' 'vol c:' 'rem del *.*' 'set' 'set X=1' 'path' 'prompt $n$g' 'verify' 'verify on' 'break' 'date' 'time'
    'echo,hallo' 'echo;hallo' 'cd;' 'copy A.TXT;X.TXT' 'copy A.TXT,X.TXT' 'copy A.TXT=X.TXT'
    'echo hallo > X.TXT' 'echo hallo >> A.TXT' 'type A.TXT > S\A.TXT' 'dir > NUL' 'echo j | del *.*'
    'copy /b A.TXT+,,' 'copy *.TXT+*.BIN *.OUT' 'copy A.TXT+B.TXT' 'copy B.TXT+A.TXT A.TXT' 'copy *.TXT S'
    'del /p A.TXT' 'md /?' 'copy /?'
  )
fi
build=${KDV_BUILD:-$(cd "$(dirname "$0")/../.." && pwd)/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fresh_tree() {
  rm -rf "$work/c"
  mkdir -p "$work/c/W/S"
  printf 'aaa\r\n' >"$work/c/W/A.TXT"
  printf 'bbb\r\n' >"$work/c/W/B.TXT"
  printf 'zz\x1azz' >"$work/c/W/Z.BIN"
  printf 'yy\x1ayy' >"$work/c/W/Y.BIN"
}

show_tree() {
  (cd "$work/c/W" && find . -mindepth 1 | sort | while read -r f; do
    if [ -d "$f" ]; then echo "  ${f#./}/"; continue; fi
    content=$(cat "$f"; printf x)
    printf '  %s: %q\n' "${f#./}" "${content%x}"
  done)
}

in_dosbox() {
  fresh_tree
  # A batch file: a long [autoexec] is dropped silently.
  if [[ $1 == *'>'* ]]; then
    printf '%s\r\n' "$1" >"$work/c/T.BAT"
  else
    printf '%s > C:\\OUT.LOG\r\n' "$1" >"$work/c/T.BAT"
  fi
  in_dosbox_batch
  tr -d '\r' <"$work/c/OUT.LOG" 2>/dev/null || true
  rm -f "$work/c/OUT.LOG" "$work/c/T.BAT"
  show_tree
}

# Runs C:\T.BAT in DOSBox, in C:\W.
in_dosbox_batch() {
  cat >"$work/dosbox.conf" <<EOC
[cpu]
cycles=max
[autoexec]
mount c "$work/c"
c:
cd \\W
call C:\\T.BAT
exit
EOC
  ( ulimit -f 200000
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 30 dosbox -conf "$work/dosbox.conf" -noconsole \
      >/dev/null 2>&1 ) || true
  rm -f "$work/c/T.BAT"
}

in_interpreter() {
  fresh_tree
  (cd "$work/c/W" && KORMELDAVINTE_DRIVE_C="$work/c" "$build/kormeldavinte-command" "/C $1" </dev/null 2>&1 |
    iconv -f CP437 -t UTF-8 | tr -d '\r') || true
  show_tree
}

# ---- The random differential ----------------------------------------------
#
# Both sides get the same lines, run the same way: DOSBox as a batch file,
# ours typed at its prompt. A batch file and the prompt differ in one place
# that matters here: COPY asks before overwriting at the prompt only. So every
# sequence begins with SET COPYCMD=/Y, which both honour, and overwriting
# means the same in both (it is also what a batch file does without it).
# Running ours as a batch file instead would need batch files, which the
# interpreter does not run, and would no longer test the prompt.
#
# Each command's output goes to C:\O<k>.LOG on both sides (a command with a
# redirection of its own keeps it), so messages are compared command by
# command after the message table below; then the trees are compared.

# The message pairs: a token, our German text, DOSBox's English text (both
# extended regular expressions, matching a whole line), and MS-DOS's own words.
message_table=$(cat <<'EOT'
<file not found>|Datei nicht gefunden|File .* not found\.|File not found
<path not found>|Pfad nicht gefunden|Path not found|Path not found
<del failed>|-|Unable to delete: .*\.|(DOSBox's one text for every failed DEL)
<cannot make directory>|Verzeichnis kann nicht angelegt werden|Unable to make: .*\.|Unable to create directory
<cannot remove directory>|Ungültiger Pfad, kein Verzeichnis oder Verzeichnis nicht leer|Unable to remove: .*\.|Invalid path, not directory, or directory not empty
<invalid directory>|Ungültiges Verzeichnis|Unable to change to: .*\.|Invalid directory
<duplicate or not found>|Doppelter Dateiname oder Datei nicht gefunden|Duplicate file name or file not found|Duplicate file name or file not found
<onto itself>|Eine Datei kann nicht auf sich selbst kopiert werden|File cannot be copied onto itself|File cannot be copied onto itself
<syntax error>|Syntaxfehler|Syntax error|Syntax error
EOT
)

# Where DOSBox departs from MS-DOS in what these commands print: a name, the
# commands it applies to (a regular expression on the command in lower
# case), the kind of correction made
# to DOSBox's output before comparing, and the MS-DOS rule. A command whose
# outputs agree only after a correction is reported under the rule's name.
#   drop-names   drop the name lines DOSBox prints for a one-file copy
#   unindent     remove the blank DOSBox puts before each copied name
#   sort         a listing compared as a set
#   silent=TOKS    DOSBox printed nothing where MS-DOS prints one of TOKS (a,b)
#   one-of=T:TOKS  DOSBox has the one text T where MS-DOS tells TOKS apart
departure_table=$(cat <<'EOT'
copy-one-name|^copy [^*?+]*$|drop-names|MS-DOS prints the source names only when combining or for a wildcard; a one-file copy prints only the count
copy-name-blank|^copy .*[*?+]|unindent|MS-DOS prints each copied name as typed with the match filled in, at the line's start
dir-order|^dir|sort|DIR without /O lists in the order of the directory's entries: a host directory has no such order (ours lists as the host reads the directory, DOSBox puts directories first), so the names are compared as a set
ren-silent|^ren |silent=<duplicate or not found>|REN onto an existing name or of a missing file prints "Duplicate file name or file not found"; DOSBox prints nothing
del-one-text|^del |one-of=<del failed>:<file not found>,<path not found>|DEL of a missing file prints "File not found", of a file in a missing directory "Path not found"; DOSBox says "Unable to delete" for both
not-found-one-text|^copy |one-of=<file not found>:<path not found>|a source in a missing directory is "Path not found"; DOSBox says "File ... not found" for both
not-found-one-text|^type |one-of=<file not found>:<path not found>|a source in a missing directory is "Path not found"; DOSBox says "File ... not found" for both
cd-root-parent|^cd \.\.$|silent=<invalid directory>|CD .. in a root prints "Invalid directory"; DOSBox prints nothing
copy-wildcard-no-combine|^copy \*\.txt s$|combine|a wildcard source copied to a name that is no directory is combined into that one file, "1 file(s) copied" (KB Q52192); DOSBox copies each file over it in turn and counts them all
copy-missing-count|^copy |missing-count|COPY of a missing source prints "File not found" and then the count, 0 file(s) copied; DOSBox prints only its not-found line
listing-self|^dir .*> *l\.txt|-|ours, by design: MS-DOS creates a redirection's file before the command runs, so DIR > L.TXT lists L.TXT (0 bytes); here the file appears complete when the command has ended (a failed command leaves what was there)
dir-silent|^dir |silent=<file not found>,<path not found>|DIR that finds nothing says "File not found", in a missing directory "Path not found" (also with /B); DOSBox prints nothing
EOT
)

# Every line that is a message of the table becomes its token, its line end
# kept; column 2 for ours, 3 for DOSBox. A count of copied files is a token too.
normalise() {
  TABLE=$message_table COL=$1 perl -e '
    utf8::decode(my $table = $ENV{TABLE});
    my @rows = map { my @f = split /\|/; [$f[0], qr/^(?:$f[$ENV{COL} - 1])$/] } split /\n/, $table;
    binmode STDIN; binmode STDOUT; local $/ = "\n";
    while (my $line = <STDIN>) {
      my ($body, $end) = $line =~ /^(.*?)(\r?\n?)$/s;
      utf8::decode(my $text = $body);
      if ($text =~ /^ *(\d+) (?:Datei\(en\) kopiert|File\(s\) copied\.)$/) { $body = "<$1 copied>" }
      else { for my $r (@rows) { if ($text =~ $r->[1]) { $body = $r->[0]; last } } }
      print $body, $end;
    }'
}

# DOSBox's output of one command, corrected by one departure rule; $3 is
# ours, for the rules where DOSBox says less than MS-DOS would.
apply_departure() {
  local kind=$1 text=$2 ours=$3 tok toks
  case $kind in
    drop-names) grep -Ev '^ [^ ]+.$' <<<"$text" || true ;;
    unindent) sed -E 's/^ ([^ ]+.)$/\1/' <<<"$text" ;;
    sort) if [ "$(LC_ALL=C sort <<<"$text")" = "$(LC_ALL=C sort <<<"$ours")" ]; then echo "$ours"; else echo "$text"; fi ;;
    silent=*)
      IFS=, read -ra toks <<<"${kind#silent=}"
      for tok in "${toks[@]}"; do [ -z "$text" ] && [ "$ours" = "$tok"$'\r' ] && { echo "$ours"; return; }; done
      echo "$text" ;;
    one-of=*)
      local from=${kind#one-of=}; from=${from%%:*}
      IFS=, read -ra toks <<<"${kind#*:}"
      for tok in "${toks[@]}"; do [ "$text" = "$from"$'\r' ] && [ "${ours%%$'\r'*}" = "$tok" ] && { echo "$ours"; return; }; done
      echo "$text" ;;
    -) echo "$text" ;;
    combine) sed -E 's/^ ([^ ]+.)$/\1/; s/^<[0-9]+ copied>/<1 copied>/' <<<"$text" ;;
    missing-count) if [ "$text" = $'<file not found>\r' ]; then printf '%s\r\n' '<file not found>' '<0 copied>'; else echo "$text"; fi ;;
  esac
}

random_vocabulary=(
  'md D1' 'md S\D2' 'md S' 'cd S' 'cd ..' 'cd \W' 'cd D1' 'rd D1' 'rd S\D2' 'rd S'
  'copy A.TXT C.TXT' 'copy B.TXT S' 'copy A.TXT S\E.TXT' 'copy C.TXT A.TXT' 'copy S\E.TXT' 'copy *.TXT S'
  'copy Q.TXT R.TXT' 'del C.TXT' 'del S\A.TXT' 'del S\*.TXT' 'ren C.TXT D.TXT' 'ren A.TXT B.TXT'
  'type A.TXT' 'type S\E.TXT' 'echo hallo' 'rem nichts' 'set X=1'
  'echo x > N.TXT' 'echo y >> N.TXT' 'type A.TXT > T.TXT' 'type B.TXT >> T.TXT' 'type N.TXT > S\N.TXT'
  'dir /b' 'dir /b *.TXT' 'dir /b S\*.TXT' 'dir /b > L.TXT'
)

# One sequence as the lines both sides run: COPYCMD first, every command's
# output into its own log unless it redirects itself.
sequence_lines() {
  local k=0 line
  echo 'set COPYCMD=/Y'
  while IFS= read -r line; do
    k=$((k + 1))
    if [[ $line == *'>'* ]]; then echo "$line"; else echo "$line > E:\\O$k.LOG"; fi
  done <"$1"
}

fresh_tree_in() {
  mkdir -p "$1/W/S"
  printf 'aaa\r\n' >"$1/W/A.TXT"
  printf 'bbb\r\n' >"$1/W/B.TXT"
  printf 'zz\x1azz' >"$1/W/Z.BIN"
  printf 'yy\x1ayy' >"$1/W/Y.BIN"
}

# The tree below W, each file's content with the messages in it as tokens
# ($2: the column of the table, as for normalise).
tree_of() {
  (cd "$1/W" && find . -mindepth 1 | LC_ALL=C sort | while read -r f; do
    if [ -d "$f" ]; then echo "  ${f#./}/"; continue; fi
    if [ "$2" = 2 ]; then
      content=$(iconv -f CP437 -t UTF-8 <"$f" | normalise 2; printf x)
    else
      content=$(normalise 3 <"$f"; printf x)
    fi
    if [ "${3:-}" = listing ] && [[ $f == */L.TXT ]]; then
      # DIR > L.TXT: the listing as a set, without L.TXT itself and so
      # without the "File not found" of a listing that had only L.TXT
      # (rules dir-order and listing-self).
      content=$(grep -avE '^(L\.TXT|<file not found>)'$'\r''$' <<<"${content%x}" | LC_ALL=C sort; printf x)
    fi
    printf '  %s: %q\n' "${f#./}" "${content%x}"
  done)
}

# Runs sequences FIRST..LAST: all of them in one DOSBox start (drive C is
# mounted afresh on each sequence's own tree), then each at our prompt.
run_group() {
  local first=$1 last=$2 n g="$work/g$1"
  mkdir -p "$g/ctl"
  : >"$g/ctl/RUN.BAT"
  for ((n = first; n <= last; n++)); do
    fresh_tree_in "$work/d$n"
    fresh_tree_in "$work/o$n"
    mkdir -p "$work/d$n/log" "$work/o$n/log"
    sequence_lines "$work/seq$n" | sed 's/$/\r/' >"$g/ctl/S$n.BAT"
    printf '%s\r\n' 'z:' 'mount -u c' 'mount -u e' "mount c \"$work/d$n\"" "mount e \"$work/d$n/log\"" \
      'c:' 'cd \W' "call D:\\S$n.BAT" 'echo ok > E:\DONE.LOG' >>"$g/ctl/RUN.BAT"
  done
  cat >"$g/dosbox.conf" <<EOC
[cpu]
cycles=max
[autoexec]
mount d "$g/ctl"
mount c "$work/d$first"
mount e "$work/d$first/log"
call D:\\RUN.BAT
exit
EOC
  ( ulimit -f 200000
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 dosbox -conf "$g/dosbox.conf" -noconsole \
      >/dev/null 2>&1 ) || true
  for ((n = first; n <= last; n++)); do
    (cd "$work/o$n/W" && { sequence_lines "$work/seq$n"; echo EXIT; } |
      KORMELDAVINTE_DRIVE_C="$work/o$n" KORMELDAVINTE_DRIVE_E="$work/o$n/log" timeout 20 "$build/kormeldavinte-command" >/dev/null 2>&1) || true
  done
}

# Compares sequence N; prints its verdict as one word on the first line
# (same, departure, differs), then what it found.
compare_sequence() {
  local n=$1 k=0 line theirs ours rule cmd kind why fixed verdict=same notes=()
  if [ ! -e "$work/d$n/log/DONE.LOG" ]; then echo differs; echo "   DOSBox did not finish the sequence"; return; fi
  while IFS= read -r line; do
    k=$((k + 1))
    theirs=$({ cat "$work/d$n/log/O$k.LOG"; } 2>/dev/null | normalise 3 || true)
    ours=$({ iconv -f CP437 -t UTF-8 <"$work/o$n/log/O$k.LOG"; } 2>/dev/null | normalise 2 || true)
    [ "$theirs" = "$ours" ] && continue
    fixed=$theirs why=()
    while IFS='|' read -r rule cmd kind _; do
      [ "$fixed" = "$ours" ] && break
      [[ ${line,,} =~ $cmd ]] || continue
      local next; next=$(apply_departure "$kind" "$fixed" "$ours")
      if [ "$next" != "$fixed" ]; then fixed=$next; why+=("$rule"); fi
    done <<<"$departure_table"
    if [ "$fixed" = "$ours" ]; then
      [ "$verdict" = same ] && verdict=departure
      notes+=("   $line: DOSBox departs (${why[*]})")
    else
      verdict=differs
      notes+=("   $line: output differs" "$(diff <(echo "$theirs") <(echo "$ours") | sed 's/^/     /')")
    fi
  done <"$work/seq$n"
  theirs=$(tree_of "$work/d$n" 3) ours=$(tree_of "$work/o$n" 2)
  if [ "$theirs" != "$ours" ]; then
    # The tree rules: a listing in L.TXT as a set without itself, and the
    # file S that DOSBox wrote over instead of combining into.
    local rules=() t o
    t=$(tree_of "$work/d$n" 3 listing) o=$(tree_of "$work/o$n" 2 listing)
    [ "$t" != "$theirs" ] || [ "$o" != "$ours" ] && rules+=("dir-order" "listing-self")
    if grep -qx 'copy \*\.TXT S' "$work/seq$n"; then
      t=$(grep -vE '^  (S/)?S: ' <<<"$t") o=$(grep -vE '^  (S/)?S: ' <<<"$o")
      rules+=("copy-wildcard-no-combine")
    fi
    if [ ${#rules[@]} != 0 ] && [ "$t" = "$o" ]; then
      [ "$verdict" = same ] && verdict=departure
      notes+=("   the trees agree but for these rules: DOSBox departs (${rules[*]})")
    else
      verdict=differs
      notes+=("   the trees differ (< DOSBox, > ours)" "$(diff <(echo "$theirs") <(echo "$ours") | sed 's/^/     /')")
    fi
  fi
  echo "$verdict"
  [ ${#notes[@]} = 0 ] || printf '%s\n' "${notes[@]}"
}

random_differential() {
  local n k jobs=${KDV_JOBS:-4} group=${KDV_GROUP:-20} running=0 first
  [ "$jobs" -le 4 ] || jobs=4
  for ((n = 1; n <= random; n++)); do
    for ((k = 0; k < ${KDV_LENGTH:-5}; k++)); do echo "${random_vocabulary[RANDOM % ${#random_vocabulary[@]}]}"; done >"$work/seq$n"
  done
  for ((first = 1; first <= random; first += group)); do
    run_group "$first" $((first + group - 1 > random ? random : first + group - 1)) &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
  done
  wait
  local same=0 departure=0 differs=0 verdict report rule counts
  declare -A counts=()
  for ((n = 1; n <= random; n++)); do
    report=$(compare_sequence "$n")
    verdict=${report%%$'\n'*}
    case $verdict in
      same) same=$((same + 1)); continue ;;
      departure) departure=$((departure + 1)) ;;
      *) differs=$((differs + 1)) ;;
    esac
    echo "## $verdict: $(paste -sd';' "$work/seq$n")"
    [[ $report == *$'\n'* ]] && echo "${report#*$'\n'}"
    for rule in $(grep -o 'departs ([^)]*)' <<<"$report" | tr -d '()' | sed 's/departs//'); do
      counts[$rule]=$((${counts[$rule]:-0} + 1))
    done
  done
  echo "$random sequences: $same identical, $departure identical but for known DOSBox departures, $differs differ"
  for rule in "${!counts[@]}"; do
    echo "  $rule: ${counts[$rule]} command(s); MS-DOS: $(grep -m1 "^$rule|" <<<"$departure_table" | cut -d'|' -f4)"
  done
}

if [ "$random" != 0 ]; then
  random_differential
  exit 0
fi

for command in "${commands[@]}"; do
  echo "## $command"
  if [ "$compare" = 0 ]; then
    in_dosbox "$command"
    continue
  fi
  dosbox_says=$(in_dosbox "$command")
  ours=$(in_interpreter "$command")
  if [ "$dosbox_says" = "$ours" ]; then echo "same"; else echo "differs"; fi
  echo "-- DOSBox"
  echo "$dosbox_says"
  echo "-- kormeldavinte-command"
  echo "$ours"
done
