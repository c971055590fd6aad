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
echo "dependencies: all checks passed"
