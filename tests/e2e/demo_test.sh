#!/usr/bin/env bash
# make demo: refuses at once, before building, when standard input or
# output is not a terminal; in a terminal it starts the installer on its
# sandbox and, when the installer ends, says where everything is and how to
# read the printer file.
source "$(dirname "$0")/lib.sh"
kdv_init demo
DEMO="$KDV_SOURCE/scripts/demo.sh"

bash "$DEMO" </dev/null >"$KDV_TMP/out" 2>"$KDV_TMP/err"
kdv_expect_eq "input not a terminal: exit code" 1 "$?"
grep -q "standard input is not a terminal" "$KDV_TMP/err" || kdv_fail "no reason given: $(cat "$KDV_TMP/err")"
grep -q "run 'make demo' directly in a terminal" "$KDV_TMP/err" || kdv_fail "no advice given: $(cat "$KDV_TMP/err")"

# Output on a pipe, as with make demo | tee log.
kdv_run bash -o pipefail -c 'bash "$0" 2>"$1" | cat >/dev/null' "$DEMO" "$KDV_TMP/err"
kdv_expect_eq "output on a pipe: exit code" 1 "$(kdv_wait_exit 10)"
grep -q "standard output is not a terminal" "$KDV_TMP/err" || kdv_fail "no reason given: $(cat "$KDV_TMP/err")"

# From the top of the tree, as make demo starts it.
cd "$KDV_SOURCE" || exit 1
kdv_run bash "$DEMO"
kdv_wait_for "Installationsprogramm   für   K O R M E L D A V I N T E" 120
kdv_keys E
kdv_expect_eq "demo exit code" 0 "$(kdv_wait_exit 10)"
kdv_wait_for "The installer ended with exit code 0."
kdv_wait_for "code page 437 with CR LF"
kdv_wait_for "demo/drucker.txt | tr -d"
# Every line of the notes fits the 80 columns (wrapped lines joined again).
long=$(kdv_tmux capture-pane -p -J | LC_ALL=C.UTF-8 perl -CSD -ne 'chomp; print "$_\n" if length > 80')
[ -z "$long" ] || kdv_fail "lines wider than 80 columns: $long"
echo "demo: ok"
