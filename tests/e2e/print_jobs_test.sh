#!/usr/bin/env bash
# Print jobs in a real terminal. With the README's `|lp -o raw` (here `lp` is
# a spooler stand-in on PATH that keeps every job it receives in a numbered
# file) and with a print file, two documents printed in one run arrive as two
# jobs, the first one complete before the second document is started; a
# print file deleted between two jobs loses nothing. A spooler that ignores
# end-of-file is stopped within the bound and named on standard error after
# exit; Ctrl+C while printing and while the printer stalls, and SIGINT while
# a job is being handed over, end the program at once with 255 and leave no
# process behind; a printer command that cannot start is a printer that is
# off; what a command leaves in the background ends with its job.
source "$(dirname "$0")/flows_lib.sh"
flows_init print-jobs
command -v perl >/dev/null || kdv_fail "perl (package perl-base) is needed for the stalling spooler"
command -v ps >/dev/null || kdv_fail "ps (package procps) is needed to look for processes left behind"

BIN_DIR="$FLOWS_TMP/bin"
SPOOL="$FLOWS_TMP/spool"
mkdir -p "$BIN_DIR"
# The stand-in notes its process group and its arguments, then by LPT_MODE:
#   spool  takes the job and keeps it as jobs/job.N once it is complete;
#   hang   takes the job, notes "end-of-input" when its input has ended (the
#          job is being handed over), then hangs;
#   orphan as hang, but first leaves a process whose parent has ended (its
#          pid in "orphan"), as a spooler's background helper would;
#   stall  never reads, with its pipe made small so that the printer stalls
#          soon; it notes "full" when the next line cannot fit any more.
cat >"$BIN_DIR/lp" <<'EOF'
#!/bin/sh
ps -o pgid= -p $$ | tr -d ' ' >"$SPOOL_DIR/pgid"
echo "$*" >"$SPOOL_DIR/args"
case $LPT_MODE in
  spool)
    n=$(ls "$SPOOL_DIR/jobs" | grep -c '^job\.')
    cat >"$SPOOL_DIR/incoming"
    mv "$SPOOL_DIR/incoming" "$SPOOL_DIR/jobs/job.$((n + 1))" ;;
  hang|orphan)
    cat >"$SPOOL_DIR/hung-job"
    [ "$LPT_MODE" = hang ] || sh -c 'sleep 3002 & echo $! >"$SPOOL_DIR/orphan"'
    : >"$SPOOL_DIR/end-of-input"
    exec sleep 3001 ;;
  stall)
    exec perl -e '
      fcntl(STDIN, 1031, 4096) or die "F_SETPIPE_SZ: $!";   # F_SETPIPE_SZ
      for (;;) {
        my $n = pack("i", 0);
        ioctl(STDIN, 0x541B, $n) or die "FIONREAD: $!";   # FIONREAD
        if (unpack("i", $n) > 4096 - 260) { open(my $f, ">", "$ENV{SPOOL_DIR}/full"); close $f; }
        select(undef, undef, undef, 0.1);
      }' ;;
esac
EOF
chmod +x "$BIN_DIR/lp"

# Our own two documents, code page 437 with CR LF (0x81 is ü, 0xE1 ß).
write_documents() {
  printf 'Anmeldung\r\nGr\x81\xe1e aus Quarzhausen\r\n  Ende.\r\n' >"$A/REGISTER.TXT"
  printf 'Lizenz f\x81r eine Person\r\n' >"$A/LIZENZ.TXT"
  { printf ' '; cat "$A/REGISTER.TXT"; } >"$FLOWS_TMP/job-register"
  { printf ' '; cat "$A/LIZENZ.TXT"; } >"$FLOWS_TMP/job-lizenz"
}

new_spool() {
  rm -rf "$SPOOL"
  mkdir -p "$SPOOL/jobs"
}

start_with_lp() {  # LPT_MODE
  flows_start PATH="$BIN_DIR:$PATH" SPOOL_DIR="$SPOOL" LPT_MODE="$1" KORMELDAVINTE_LPT1="|lp -o raw"
}

# Opens Drucken under the title with hotkey $1 and prints without pauses.
print_document() {
  flows_print_prompt "$1"
  kdv_keys Space
}

expect_same_bytes() {  # WHAT EXPECTED-FILE ACTUAL-FILE
  cmp -s "$2" "$3" && return 0
  echo "expected:" >&2; od -c "$2" >&2
  echo "got:" >&2; od -c "$3" >&2 2>/dev/null || echo "(no file)" >&2
  kdv_fail "$1: the bytes differ"
}

# No process of the printer command's group is left (zombies whose parent is
# gone do not count: they wait for init to reap them).
expect_no_process_left() {
  local pgid left
  pgid=$(cat "$SPOOL/pgid")
  [ -n "$pgid" ] || kdv_fail "$1: the stand-in did not note its process group"
  left=$(ps -eo pgid=,stat=,args= | awk -v g="$pgid" '$1 == g && $2 !~ /^Z/')
  [ -z "$left" ] || kdv_fail "$1: processes left behind: $left"
}

# What the program wrote to standard error after the terminal was restored:
# the pane's lines up to the shell's prompt, long ones joined again.
after_exit_lines() { kdv_tmux capture-pane -p -J | sed 's/ *$//' | grep -v '^$' | sed '/^\$/,$d'; }

now_ms() { date +%s%3N; }

# 1. Two documents through the spooler: two jobs, each complete when its
# document ends, so before the next one is even asked for.
flows_drives
write_documents
new_spool
start_with_lp spool
title_screen=$(flows_screen)
print_document r
flows_wait_screen "$title_screen" "the main screen after the first document"
expect_same_bytes "the first job, at once when its document ended" "$FLOWS_TMP/job-register" "$SPOOL/jobs/job.1"
[ ! -e "$SPOOL/jobs/job.2" ] || kdv_fail "a second job before the second document"
print_document l
flows_wait_screen "$title_screen" "the main screen after the second document"
expect_same_bytes "the second job" "$FLOWS_TMP/job-lizenz" "$SPOOL/jobs/job.2"
kdv_expect_eq "the spooler's arguments" "-o raw" "$(cat "$SPOOL/args")"
kdv_keys e
kdv_expect_eq "exit code after two jobs" 0 "$(kdv_wait_exit)"
kdv_expect_eq "jobs received" "job.1 job.2" "$(ls "$SPOOL/jobs" | tr '\n' ' ' | sed 's/ $//')"
kdv_expect_eq "standard error after two good jobs" "" "$(after_exit_lines)"
expect_no_process_left "after two jobs"

# 2. A print file taken away between two jobs: the second job makes a new one.
flows_drives
write_documents
flows_start
title_screen=$(flows_screen)
print_document r
flows_wait_screen "$title_screen" "the main screen after the first document"
expect_same_bytes "the print file after the first job" "$FLOWS_TMP/job-register" "$LPT"
rm "$LPT"
print_document l
flows_wait_screen "$title_screen" "the main screen after the second document"
expect_same_bytes "the print file made anew by the second job" "$FLOWS_TMP/job-lizenz" "$LPT"
kdv_keys e
kdv_expect_eq "exit code after the print file jobs" 0 "$(kdv_wait_exit)"

# 3. A spooler that takes the job and then hangs: handing the job over waits
# 5 s, then stops it with SIGTERM; the program goes on, ends at once, and
# names the command on standard error.
flows_drives
write_documents
new_spool
start_with_lp hang
title_screen=$(flows_screen)
print_document r
started=$(now_ms)
flows_wait_screen "$title_screen" "the main screen after the hanging spooler" 20
took=$(($(now_ms) - started))
# Three lines of half a second, then the 5 s wait; SIGTERM ends it at once.
[ "$took" -ge 6000 ] || kdv_fail "the job was given up after $took ms, before its 5 s"
[ "$took" -le 9500 ] || kdv_fail "handing the job over took $took ms"
expect_same_bytes "what the hanging spooler received" "$FLOWS_TMP/job-register" "$SPOOL/hung-job"
expect_no_process_left "after the hanging spooler was stopped"
started=$(now_ms)
kdv_keys e
kdv_expect_eq "exit code after the hanging spooler" 0 "$(kdv_wait_exit)"
took=$(($(now_ms) - started))
[ "$took" -le 2000 ] || kdv_fail "the program took $took ms to end"
after_exit_lines | kdv_expect_message "standard error after the hanging spooler" \
  "KORMELDAVINTE_LPT1=|lp -o raw: der Befehl endete nicht binnen 5 s nach dem Ende seiner Eingabe und wurde mit SIGTERM gestoppt, Exit-Status 143"

# 4. SIGINT while the hanging spooler is being waited for, the first command
# of the run: the program ends at once with 255. What is left of the
# spooler's group comes to the program to be reaped, even before any DOS
# command ran, not to init, which reaps when it gets round to it (and the
# program's end would wait for that).
flows_drives
write_documents
new_spool
start_with_lp orphan
print_document r
for i in $(seq 1 200); do [ -e "$SPOOL/end-of-input" ] && break; sleep 0.05; done
[ -e "$SPOOL/end-of-input" ] || kdv_fail "the job was never handed over"
installer=$(kdv_pid)
kdv_expect_eq "the parent of the process the spooler left" "$installer" \
  "$(ps -o ppid= -p "$(cat "$SPOOL/orphan")" | tr -d ' ')"
kill -INT "$installer"
started=$(now_ms)
for i in $(seq 1 500); do kill -0 "$installer" 2>/dev/null || break; sleep 0.01; done
took=$(($(now_ms) - started))
# Well below the 5 s the hand-over would wait for the spooler.
[ "$took" -le 3000 ] || kdv_fail "SIGINT took $took ms to end the program"
kdv_expect_eq "exit code after SIGINT during the hand-over" 255 "$(kdv_wait_exit)"
expect_same_bytes "what the spooler received before SIGINT" "$FLOWS_TMP/job-register" "$SPOOL/hung-job"
flows_expect_restored "after SIGINT during the hand-over"
expect_no_process_left "after SIGINT during the hand-over"

# 5. Ctrl+C typed while printing, the hanging spooler still reading: the
# program ends at once; the spooler is stopped, not waited for.
flows_drives
write_documents
new_spool
start_with_lp hang
print_document r
kdv_wait_for " Druck läuft ..."
kdv_keys C-c
started=$(now_ms)
kdv_expect_eq "exit code after Ctrl+C while printing" 255 "$(kdv_wait_exit)"
took=$(($(now_ms) - started))
[ "$took" -le 2000 ] || kdv_fail "Ctrl+C took $took ms to end the program"
flows_expect_restored "after Ctrl+C while printing"
expect_no_process_left "after Ctrl+C while printing"
after_exit_lines | kdv_expect_message "standard error after Ctrl+C while printing" \
  "KORMELDAVINTE_LPT1=|lp -o raw: der Befehl wurde beim Programmabbruch mit Strg+C gestoppt"

# 6. Ctrl+C typed while the printer stalls (the spooler reads nothing and its
# pipe is full): the program ends at once with 255, no process left.
flows_drives
new_spool
for i in $(seq 1 40); do printf '%s %02d\r\n' "$(flows_repeat 'x' 240)" "$i"; done >"$A/REGISTER.TXT"
start_with_lp stall
print_document r
for i in $(seq 1 400); do [ -e "$SPOOL/full" ] && break; sleep 0.05; done
[ -e "$SPOOL/full" ] || kdv_fail "the spooler's pipe never filled"
# The next line does not fit any more: once the line's half second is over,
# its write waits, polling the printer's pipe alone (a key read or a delay
# also watches the terminal).
installer=$(kdv_pid)
waits_on_the_printer() {
  local call fds count
  read -r call fds count _ <"/proc/$installer/syscall" 2>/dev/null || return 1
  { [ "$call" = 7 ] || [ "$call" = 271 ]; } && [ "$count" = 0x1 ]   # poll, ppoll on x86-64
}
for i in $(seq 1 200); do waits_on_the_printer && break; sleep 0.05; done
waits_on_the_printer || kdv_fail "the write of the next line does not wait: $(cat "/proc/$installer/syscall")"
kdv_wait_for " Druck läuft ..."
kdv_keys C-c
started=$(now_ms)
kdv_expect_eq "exit code after Ctrl+C during a stalled write" 255 "$(kdv_wait_exit)"
took=$(($(now_ms) - started))
[ "$took" -le 2000 ] || kdv_fail "Ctrl+C took $took ms to end the program"
flows_expect_restored "after Ctrl+C during a stalled write"
expect_no_process_left "after Ctrl+C during a stalled write"
after_exit_lines | kdv_expect_message "standard error after Ctrl+C during a stalled write" \
  "KORMELDAVINTE_LPT1=|lp -o raw: der Befehl wurde beim Programmabbruch mit Strg+C gestoppt"

# 7. A printer command that cannot start: the printer is off (the not-ready
# question), not a run-time error; after exit standard error says why.
flows_drives
write_documents
flows_start KORMELDAVINTE_LPT1="|kdv-no-such-command -o raw"
title_screen=$(flows_screen)
print_document r
kdv_wait_for "Drucker nicht betriebsbereit! Bitte einschalten. Fertig (J/N)?"
kdv_keys n
flows_wait_screen "$title_screen" "the main screen after giving up"
kdv_keys e
kdv_expect_eq "exit code after a printer command that cannot start" 0 "$(kdv_wait_exit)"
after_exit_lines | kdv_expect_message "standard error after a printer command that cannot start" \
  "KORMELDAVINTE_LPT1=|kdv-no-such-command -o raw: keine Daten angenommen; der Befehl endete mit Exit-Status 127 (sh: 1: kdv-no-such-command: not found)"
# 8. A printer command that leaves a job of its own in the background: what
# is left of the command's process group is ended with the print job, and
# standard error says so after exit.
flows_drives
write_documents
background="sleep 4711 & cat >'$FLOWS_TMP/background-job'"
flows_start KORMELDAVINTE_LPT1="|$background"
title_screen=$(flows_screen)
print_document r
flows_wait_screen "$title_screen" "the main screen after the job with a background process"
expect_same_bytes "the job with a background process" "$FLOWS_TMP/job-register" "$FLOWS_TMP/background-job"
# The sleep of this run: other tests run beside this one.
background_left() {
  local pid
  for pid in $(pgrep -x sleep); do
    grep -qzF "KORMELDAVINTE_DRIVE_A=$A" /proc/"$pid"/environ 2>/dev/null && return 0
  done
  return 1
}
for i in $(seq 1 40); do background_left || break; sleep 0.05; done
background_left && kdv_fail "the command's background process outlived its print job"
kdv_keys e
kdv_expect_eq "exit code after the job with a background process" 0 "$(kdv_wait_exit)"
after_exit_lines | kdv_expect_message "standard error after the job with a background process" \
  "KORMELDAVINTE_LPT1=|$background: der Befehl ließ Prozesse im Hintergrund zurück, die mit SIGTERM beendet wurden"
echo "print jobs: ok"
