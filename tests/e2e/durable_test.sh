#!/usr/bin/env bash
# An installation reports success only once its files are on stable
# storage: one syncfs of the target's file system after the copy, the target
# directory and its parent, all before the success box reaches the terminal;
# a file that replaces another is synced before it takes its place. With
# KORMELDAVINTE_VERIFY=1 every file is read back from the medium (out of the
# page cache) before it is named. A COPY by hand forces nothing.
source "$(dirname "$0")/flows_lib.sh"
flows_init durable
flows_drives
command -v strace >/dev/null || kdv_fail "strace is missing (scripts/ensure-deps.sh installs it)"
strace -f -o /dev/null true 2>/dev/null || kdv_fail "strace cannot trace here (ptrace not permitted)"

T=$FLOWS_TMP
files=$(find "$A" -maxdepth 1 -type f | wc -l)
printf 'P I Enter Enter J Wait:300 Esc\n' > "$T/keys"

# Traces an installation in a terminal: the file-system calls of the
# installer and its commands, and what reaches the terminal.
traced_install() {  # FRESH(1: an empty target) VAR=value ...
  [ "$1" = 1 ] && rm -rf "$C/WQZ7"
  shift
  rm -f "$T"/trace.*
  # One trace file per process (trace.PID), so that no call is split.
  flows_run "$A" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$C" KORMELDAVINTE_KEYS="$T/keys" "$@" \
    strace -ff -qq -o "$T/trace" -s 65536 -e trace=fsync,fdatasync,syncfs,linkat,renameat,renameat2,fadvise64,write \
    "$FLOWS_INSTALLER"
  kdv_expect_eq "exit code" 0 "$(kdv_wait_exit 30)"
  [ -f "$C/WQZ7/QZ7.COM" ] || kdv_fail "nothing was installed"
  installer_trace=$(grep -l 'write(1, .*Installation beendet' "$T"/trace.* | head -1)
  copy_trace=$(grep -lE '^(linkat|renameat2?)\(.* = 0' "$T"/trace.* | head -1)
  [ -n "$installer_trace" ] || kdv_fail "the success box never reached the terminal"
  [ -n "$copy_trace" ] || kdv_fail "no process named a file"
}
# In the COPY's trace a file is put in another's place (a rename) only after
# an fsync of it, and every file is named; in the installer's, the syncfs of
# the target and the syncs of the directories come before the success box.
check_order() {  # WHAT NAMED-BY(linkat|rename)
  awk -v files="$files" -v by="$2" '
    /^fsync\(.* = 0/ { synced = 1 }
    /^renameat2?\(.* = 0/ { if (!synced) { print "put in place without a sync: " $0; bad = 1 } renamed++; synced = 0 }
    /^linkat\(.* = 0/ { linked++; synced = 0 }
    END {
      n = by == "rename" ? renamed : linked
      if (n < files) { print "only " n " of " files " files were named by " by; bad = 1 }
      exit bad
    }' "$copy_trace" || kdv_fail "$1: a file took another's place before it was on stable storage"
  awk '
    /^syncfs\(.* = 0/ { syncfs = NR }
    /^fsync\(.* = 0/ { syncs++; last = NR }
    /^write\(1, .*Installation beendet/ && !box { box = NR }
    END {
      if (!syncfs || syncfs > box) { print "no syncfs before the success box"; bad = 1 }
      if (syncs < 2 || last > box) { print "the directories were not synced before the success box"; bad = 1 }
      exit bad
    }' "$installer_trace" || kdv_fail "$1: the installation is not on stable storage before success"
}

traced_install 1
check_order "new files" linkat
cat "$T"/trace.* | grep -q 'fadvise64' && kdv_fail "files were read back without KORMELDAVINTE_VERIFY"
traced_install 0
check_order "replaced files" rename

traced_install 1 KORMELDAVINTE_VERIFY=1
kdv_expect_eq "files read back with KORMELDAVINTE_VERIFY=1" "$files" \
  "$(cat "$T"/trace.* | grep -c 'fadvise64(.*POSIX_FADV_DONTNEED) = 0')"

# The interpreter's COPY by hand forces nothing to the disk, as cp does not.
mkdir -p "$T/bare"
(cd "$A" && env -i PATH="$PATH" KORMELDAVINTE_DRIVE_A="$A" KORMELDAVINTE_DRIVE_C="$T/bare" \
  strace -f -qq -o "$T/trace.hand" -e trace=fsync,fdatasync,syncfs "$KDV_BUILD/kormeldavinte-command" \
  '/C COPY A:\*.* C:\' >/dev/null) || kdv_fail "COPY by hand failed"
[ -f "$T/bare/QZ7.COM" ] || kdv_fail "COPY by hand copied nothing"
grep -qE 'fsync|syncfs' "$T/trace.hand" && kdv_fail "COPY by hand synced: $(head -3 "$T/trace.hand")"
echo "durable: ok"
