#!/usr/bin/env bash
# Installations without a person: keys replayed from a file (with and without
# a terminal), the outcome as the exit code, truncated and bad key files, the
# installation log. And with none of the variables set the terminal gets the
# same bytes as before.
source "$(dirname "$0")/flows_lib.sh"
flows_init unattended
flows_drives

INSTALLER=$FLOWS_INSTALLER
COMMAND=$KDV_BUILD/kormeldavinte-command
T=$FLOWS_TMP

tree_of() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

# Runs the installer in $A without a terminal: standard input from
# /dev/null, standard output into $T/out, standard error into $T/err; at most
# 20 s. Prints the exit code.
headless() {
  (cd "$A" && env -i PATH="$PATH" HOME="$T/home" LANG=C.UTF-8 KORMELDAVINTE_DRIVE_A="$A" \
     KORMELDAVINTE_DRIVE_C="$C" COMSPEC="$COMMAND" "$@" timeout 20 "$INSTALLER" </dev/null >"$T/out" 2>"$T/err")
  echo $?
}
keys() { printf '%s\n' "$@" > "$T/keys"; }
# Starts a replay in a tmux pane (it may be over before its first screen is seen).
replay() {
  flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_LPT1="$LPT" \
    KORMELDAVINTE_KEYS="$T/keys" "$@" "$INSTALLER"
}

# ---- The same installation typed in tmux, replayed in tmux, replayed without a terminal ----
flows_start
kdv_keys p; kdv_wait_for "Installieren"
kdv_keys i; kdv_wait_for "Geben Sie bitte das Laufwerk an,"
kdv_keys Enter; kdv_wait_for "[ Verzeichnis: ]"
kdv_keys Enter; kdv_wait_for "Alles klar"
kdv_keys J; kdv_wait_for "Installation beendet"
flows_esc
kdv_expect_eq "exit code of the typed installation" 0 "$(kdv_wait_exit)"
typed=$(tree_of "$C/WQZ7")
[ -n "$typed" ] || kdv_fail "the typed installation brought nothing"

rm -rf "$C/WQZ7"
keys "# the default drive and directory" "P I Enter Enter J" "Esc"
replay COMSPEC="$COMMAND"
kdv_expect_eq "exit code of the replay in a terminal" 0 "$(kdv_wait_exit 20)"
kdv_expect_eq "tree after the replay in a terminal" "$typed" "$(tree_of "$C/WQZ7")"

rm -rf "$C/WQZ7"
kdv_expect_eq "exit code of the replay without a terminal" 0 "$(headless KORMELDAVINTE_KEYS="$T/keys")"
kdv_expect_eq "tree after the replay without a terminal" "$typed" "$(tree_of "$C/WQZ7")"
kdv_expect_eq "bytes written without a terminal" 0 "$(stat -c %s "$T/out")"
kdv_expect_eq "standard error without a terminal" "" "$(cat "$T/err")"

# ---- Each outcome, and keys that run out anywhere: within the bound ----
check() {  # EXPECTED-CODE WHAT KEYS...
  local want=$1 what=$2; shift 2
  keys "$@"
  local start=$SECONDS code
  code=$(headless KORMELDAVINTE_KEYS="$T/keys")
  kdv_expect_eq "exit code: $what" "$want" "$code"
  [ $((SECONDS - start)) -le 10 ] || kdv_fail "$what took $((SECONDS - start)) s"
}
check 0 "installed again into the same directory" P I Enter Enter J Esc
check 20 "a drive without space" P I E Enter Enter J Esc Esc
check 20 "a directory that cannot be made" P I Enter Ctrl+Y '"A\B\C"' Enter J Esc Esc
check 21 "cancelled in the drive dialog" P I Esc Esc
check 21 "cancelled in the directory dialog" P I Enter Esc Esc
check 21 "no installation" Esc
check 0 "a failure and then a success" P I E Enter Enter J Esc P I Enter Enter J Esc
check 20 "a success and then a failure" P I Enter Enter J P I E Enter Enter J Esc Esc
check 0 "a success and then a cancel" P I Enter Enter J P I Esc Esc
check 255 "Ctrl-Break" P Ctrl+Break
for cut in "" "P" "P I" "P I Enter" "P I Enter W" "P I Enter Enter" "P I Enter Enter J" "P I E Enter Enter J" \
           "A L" "A L PgDn"; do
  # shellcheck disable=SC2086
  check 22 "keys ending after \"$cut\"" $cut
  kdv_expect_eq "report of keys ending after \"$cut\"" \
    "kormeldavinte-install: KORMELDAVINTE_KEYS: die Tasten endeten vor dem Programm." "$(cat "$T/err")"
done

# ---- Key files that cannot be used: one line, nothing starts ----
keys "P I" "Enter Entr"
kdv_expect_eq "exit code of an unknown key" 2 "$(headless KORMELDAVINTE_KEYS="$T/keys" KORMELDAVINTE_LOG="$T/never.log")"
kdv_expect_message "unknown key" "kormeldavinte-install: KORMELDAVINTE_KEYS=$T/keys: Zeile 2: unbekannte Taste \"Entr\"" \
  "$T/err"
[ -e "$T/never.log" ] && kdv_fail "a log was started for keys that were refused"
kdv_expect_eq "exit code of a missing key file" 1 "$(headless KORMELDAVINTE_KEYS="$T/none")"
kdv_expect_message "missing key file" "kormeldavinte-install: KORMELDAVINTE_KEYS=$T/none: Datei nicht gefunden" "$T/err"
keys Esc
kdv_expect_eq "exit code of a log that cannot be opened" 1 \
  "$(headless KORMELDAVINTE_KEYS="$T/keys" KORMELDAVINTE_LOG="$T/no/such.log")"
kdv_expect_message "log that cannot be opened" \
  "kormeldavinte-install: KORMELDAVINTE_LOG=$T/no/such.log: Verzeichnis nicht gefunden" "$T/err"

# ---- The log: appended, one line per event; a full disk is told at the end ----
rm -rf "$C/WQZ7"
keys P I Enter Enter J Esc
headless KORMELDAVINTE_KEYS="$T/keys" KORMELDAVINTE_LOG="$T/install.log" >/dev/null
keys Esc
headless KORMELDAVINTE_KEYS="$T/keys" KORMELDAVINTE_LOG="$T/install.log" >/dev/null
log=$(cat "$T/install.log")
kdv_expect_eq "runs in the log" 2 "$(grep -c '^start	kormeldavinte-install ' <<<"$log")"
kdv_expect_eq "drives in the log" "drive	A:	$(realpath "$A")
drive	C:	$(realpath "$C")" "$(grep '^drive' <<<"$log" | head -2)"
kdv_expect_eq "the copy in the log" "command	COPY A:\\*.*    C:\\WQZ7
command-exit	0" "$(grep -v '^file' <<<"$log" | grep -A1 '^command	COPY')"
kdv_expect_eq "the box in the log" \
  "box	success	* Installation beendet... *	In Zukunft können Sie KORMELDAVINTE so starten:	C:	CD WQZ7	QZ7" \
  "$(grep '^box' <<<"$log")"
kdv_expect_eq "the exit codes in the log" "exit	0
exit	21" "$(grep '^exit' <<<"$log")"
# Every file installed, with its DOS path, host path, size and hash: the
# tree on C: as sha256sum and stat see it.
want_files=$(cd "$C/WQZ7" && for f in *; do
  printf 'file\tcreated\tC:\\WQZ7\\%s\t%s\t%s\t%s\n' "$f" "$(realpath "$C")/WQZ7/$f" "$(stat -c %s "$f")" \
    "$(sha256sum "$f" | cut -d' ' -f1)"
done)
kdv_expect_eq "the installed files in the log" "$want_files" "$(grep '^file' <<<"$log")"
kdv_expect_eq "the sync in the log" "sync	C:\WQZ7	0" "$(grep '^sync' <<<"$log")"

# Installed again over the same files, read back from the disk: each one
# replaced, the same hashes.
keys P I Enter Enter J Esc
kdv_expect_eq "exit code of a verified installation" 0 \
  "$(headless KORMELDAVINTE_KEYS="$T/keys" KORMELDAVINTE_LOG="$T/verified.log" KORMELDAVINTE_VERIFY=1)"
kdv_expect_eq "the replaced files in the log" "${want_files//	created	/	replaced	}" "$(grep '^file' "$T/verified.log")"

keys P I Enter Enter J Esc
kdv_expect_eq "exit code with a full log" 0 "$(headless KORMELDAVINTE_KEYS="$T/keys" KORMELDAVINTE_LOG=/dev/full)"
kdv_expect_message "a full log" "kormeldavinte-install: KORMELDAVINTE_LOG=/dev/full: kein Platz mehr auf dem Datenträger" \
  "$T/err"

# ---- A run killed in the middle of its COPY leaves a true beginning of its log ----
# Many files, so that the COPY takes a while; the complete run's log is the
# yardstick (the start line's time aside).
for i in $(seq 1 3000); do printf 'Datei %s\n' "$i" > "$A/F$i.TXT"; done
rm -rf "$C/WQZ7"
keys P I Enter Enter J Esc
headless KORMELDAVINTE_KEYS="$T/keys" KORMELDAVINTE_LOG="$T/whole.log" >/dev/null
rm -rf "$C/WQZ7"
(cd "$A" && exec env -i PATH="$PATH" HOME="$T/home" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" \
   COMSPEC="$COMMAND" KORMELDAVINTE_KEYS="$T/keys" KORMELDAVINTE_LOG="$T/killed.log" "$INSTALLER" \
   </dev/null >/dev/null 2>&1) &
victim=$!
for i in $(seq 1 200); do grep -q '^command	COPY' "$T/killed.log" 2>/dev/null && break; sleep 0.01; done
kill -KILL "$victim"
wait "$victim" 2>/dev/null
for i in $(seq 1 100); do pgrep -f "kormeldavinte-command /C COPY A:" >/dev/null || break; sleep 0.05; done
strip_time() { sed '1s/\t[^\t]*$//' "$1"; }
killed=$(strip_time "$T/killed.log")
whole=$(strip_time "$T/whole.log")
[ -n "$killed" ] || kdv_fail "the killed run left no log"
[ "${whole#"$killed"}" != "$whole" ] || kdv_fail "the killed run's log is no beginning of a whole one:
$(diff <(echo "$killed") <(echo "$whole") | head)"
[ "$(tail -c1 "$T/killed.log" | od -An -tx1 | tr -d ' ')" = 0a ] || kdv_fail "the killed run's log ends in a half line"
grep -q '^exit' <<<"$killed" && kdv_fail "the killed run logged an end"
find "$C" -name '.kdv-*' | grep -q . && kdv_fail "the killed COPY left a temporary file"
rm -f "$A"/F*.TXT
rm -rf "$C/WQZ7"

# ---- A replay in a terminal that is resized meanwhile, and one that is closed ----
rm -rf "$C/WQZ7"
keys P Wait:3000 I Enter Enter J Esc
replay COMSPEC="$COMMAND"
kdv_wait_for Installieren
kdv_resize 40 10
kdv_wait_for "Zeichen vergr"
kdv_resize 80 25
kdv_expect_eq "exit code of a replay resized meanwhile" 0 "$(kdv_wait_exit 20)"
kdv_expect_eq "tree after the resized replay" "$typed" "$(tree_of "$C/WQZ7")"

keys P Wait:60000 Esc
replay KORMELDAVINTE_LOG="$T/closed.log"
kdv_wait_for Installieren
pid=$(kdv_pid)
kdv_tmux kill-server
for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$pid" 2>/dev/null && kdv_fail "the replay goes on after its terminal was closed"
grep -q '^start' "$T/closed.log" || kdv_fail "the closed replay's log lacks its start"

# A Ctrl-C typed while a replay waits ends it, as it ends a typed session.
keys P Wait:60000 Esc
replay
kdv_wait_for Installieren
kdv_keys C-c
kdv_expect_eq "exit code after Ctrl-C during a replay" 255 "$(kdv_wait_exit 5)"

# ---- Without the variables, the terminal gets the very bytes it got before ----
# Each session's terminal output is recorded from its first byte: the
# program waits for the recording to start.
record() {  # FILE [VAR=value ...]: starts the installer in $A behind a gate
  local file=$1; shift
  rm -f "$T/go"
  flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_LPT1="$LPT" "$@" \
    sh -c 'while [ ! -e "$0" ]; do sleep 0.02; done; exec "$@"' "$T/go" "$INSTALLER"
  kdv_tmux pipe-pane "cat > '$file'"
  touch "$T/go"
}
session() {  # the menus, a document paged, the drive dialog left with Esc, the end
  kdv_wait_for "K O R M E L D A V I N T E"
  kdv_keys a; kdv_wait_for "Lesen"
  kdv_keys Enter; kdv_wait_for "QZ7.DOC"
  kdv_keys PgDn; sleep 0.3
  flows_esc; kdv_wait_gone "QZ7.DOC"
  kdv_keys p; kdv_wait_for "Installieren"
  kdv_keys i; kdv_wait_for "Geben Sie bitte das Laufwerk an,"
  flows_esc; kdv_wait_gone "Geben Sie bitte das Laufwerk an,"
  flows_esc
  kdv_expect_eq "exit code of the recorded session" 0 "$(kdv_wait_exit)"
  kdv_tmux pipe-pane
}
record "$T/bytes.plain"; session
record "$T/bytes.log" KORMELDAVINTE_LOG="$T/session.log"; session
cmp -s "$T/bytes.plain" "$T/bytes.log" || kdv_fail "a log changes what the terminal gets"
# KDV_REFERENCE_INSTALLER: an installer built from an earlier commit, whose
# bytes for the same session must be the same (a check made by hand).
if [ -n "${KDV_REFERENCE_INSTALLER:-}" ]; then
  INSTALLER=$KDV_REFERENCE_INSTALLER record "$T/bytes.reference"; session
  cmp "$T/bytes.plain" "$T/bytes.reference" || kdv_fail "the terminal gets other bytes than from $KDV_REFERENCE_INSTALLER"
  echo "unattended: the same bytes as $KDV_REFERENCE_INSTALLER"
fi
# The same keys replayed in the terminal show the same screens, byte for byte.
keys a Enter PgDn Esc p i Esc Esc
record "$T/bytes.replay" KORMELDAVINTE_KEYS="$T/keys"
kdv_expect_eq "exit code of the recorded replay (no installation)" 21 "$(kdv_wait_exit)"
kdv_tmux pipe-pane
cmp "$T/bytes.plain" "$T/bytes.replay" || kdv_fail "a replay shows other bytes than typing"
[ "$(stat -c %s "$T/bytes.plain")" -gt 1000 ] || kdv_fail "the session was not recorded"
echo "unattended: ok"
