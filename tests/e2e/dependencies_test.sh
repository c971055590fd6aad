#!/usr/bin/env bash
# The README's table of Debian packages names every package that
# scripts/ensure-deps.sh installs, so that a machine set up from the README
# alone can run make test.
source "$(dirname "$0")/lib.sh"
kdv_init dependencies
README=$KDV_SOURCE/README.md
# The table: from its heading row to the first line that is not a table row.
table=$(awk '/^\| Debian package \|/ { on = 1 } on && !/^\|/ { exit } on' "$README")
[ -n "$table" ] || kdv_fail "the README has no table of Debian packages"
mapfile -t packages < <(bash "$KDV_SOURCE/scripts/ensure-deps.sh" list)
[ ${#packages[@]} -ge 5 ] || kdv_fail "ensure-deps.sh list printed ${#packages[@]} packages"
for pkg in "${packages[@]}"; do
  grep -qF "\`$pkg\`" <<<"$table" || kdv_fail "ensure-deps.sh installs $pkg, which the README's table does not name"
done
# On a machine that lacks every package, run by a user who is not root: the
# command that installs them, on lines that fit 80 columns, continued with
# a backslash.
mkdir -p "$KDV_TMP/bin"
printf '#!/bin/sh\nexit 1\n' >"$KDV_TMP/bin/dpkg-query"
printf '#!/bin/sh\necho 1000\n' >"$KDV_TMP/bin/id"
chmod +x "$KDV_TMP/bin/dpkg-query" "$KDV_TMP/bin/id"
# mode | the packages it names (make demo's are the first five)
for mode in "run|${packages[*]:0:5}" "|${packages[*]}"; do
  IFS='|' read -r arg want <<<"$mode"
  # shellcheck disable=SC2086
  PATH="$KDV_TMP/bin:$PATH" bash "$KDV_SOURCE/scripts/ensure-deps.sh" $arg >"$KDV_TMP/out" 2>&1 &&
    kdv_fail "ensure-deps.sh $arg: no failure with every package missing"
  long=$(awk 'length > 80' "$KDV_TMP/out")
  [ -z "$long" ] || kdv_fail "ensure-deps.sh $arg: lines wider than 80 columns: $long"
  command=$(sed -n '/sudo apt-get install/,$p' "$KDV_TMP/out" | sed -z 's/ \\\n */ /g; s/^ *//; s/\n$//')
  kdv_expect_eq "ensure-deps.sh $arg: the command" "sudo apt-get install $want" "$command"
done
echo "dependencies: all checks passed"
