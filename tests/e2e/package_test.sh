#!/usr/bin/env bash
# Installation and packaging: the install rules staged below a temporary
# root with DESTDIR (stripped, as make install does), and the Debian package
# built from debian/ with dpkg-buildpackage twice, in two directories of
# different depth, giving the same bytes. Both trees hold what the README's
# table lists and nothing else; the programs are stripped and hardened, and
# their debug symbols are in the -dbgsym package; the package depends on
# exactly the libraries its programs load and names its recommendations;
# lintian (pedantic, with the informational tags) finds nothing that is not
# overridden with a reason. From each place --version and --help answer
# without a terminal. The package is installed with dpkg into a root of its
# own, its installer runs as a normal user in tmux on its installed
# (read-only) sample distribution, finds the interpreter beside itself,
# installs onto a temporary C: and ends with exit code 0, and the purge
# leaves nothing behind.
source "$(dirname "$0")/lib.sh"
kdv_init package
# The installed distribution is made read-only below; give the cleanup its rights back.
trap 'chmod -R u+w "$KDV_TMP" 2>/dev/null; kdv_cleanup' EXIT
WORK=$KDV_TMP
README=${KDV_SOURCE:-$(dirname "$0")/../..}/README.md

# The installed-files table of the README: its first column, one path
# relative to the prefix a row (a directory ends in /).
# The rows that say "only in the package" are left out for make install's tree.
readme_paths() {
  awk '/^Both install the same files/ { on = 1 } on && /^\|/ { table = 1 } table && !/^\|/ { exit }
       table' "$README" | { if [ "${1:-}" = package ]; then cat; else grep -v 'only in the package'; fi; } |
    sed -n 's/^| `\([^`]*\)`.*/\1/p'
}

# The tree below a prefix is what the README lists: every listed path is
# there and every installed file is a listed one or below a listed directory.
# In the package, dh_compress keeps the larger documents below share/doc
# compressed: there a listed file may be there as FILE.gz instead.
check_tree() {
  local root=$1 kind=${2:-install} f p listed
  mapfile -t listed < <(readme_paths "$kind")
  [ ${#listed[@]} -ge 5 ] || kdv_fail "the README's table of installed files was not found"
  for p in "${listed[@]}"; do
    [ -e "$root/$p" ] || { [ "$kind" = package ] && [[ "$p" == share/doc/* ]] && [ -e "$root/$p.gz" ]; } ||
      kdv_fail "$root: $p (in the README's table) is not installed"
  done
  while IFS= read -r f; do
    local covered=0 plain=$f
    [ "$kind" = package ] && [[ "$f" == share/doc/*.gz ]] && plain=${f%.gz}
    for p in "${listed[@]}"; do
      if [ "$f" = "$p" ] || [ "$plain" = "$p" ] || { [[ "$p" == */ ]] && [[ "$f" == "$p"* ]]; }; then
        covered=1
        break
      fi
    done
    [ $covered = 1 ] || kdv_fail "$root: $f is installed but not in the README's table"
  done < <(cd "$root" && find . -type f | sed 's|^\./||')
  [ -x "$root/bin/kormeldavinte-install" ] || kdv_fail "$root: the installer is not executable"
  cmp -s "$KDV_BUILD/dist/QZ7.DOC" "$root/share/kormeldavinte/dist/QZ7.DOC" ||
    kdv_fail "$root: QZ7.DOC differs from the build"
  gzip -t "$root/share/man/man1/kormeldavinte-install.1.gz" "$root/share/man/de/man1/kormeldavinte-install.1.gz" \
    "$root/share/doc/kormeldavinte-install/changelog.gz" || kdv_fail "$root: a compressed file is broken"
  check_programs "$root/bin"
}

# Stripped, position-independent, relocations read-only after start-up
# (full RELRO: GNU_RELRO and BIND_NOW), fortified calls.
check_programs() {
  local bin
  for bin in "$1/kormeldavinte-install" "$1/kormeldavinte-command"; do
    readelf -W -S "$bin" | grep -qE '\.(debug_info|symtab)\b' && kdv_fail "$bin is not stripped"
    readelf -W -h "$bin" | grep -q 'Type:.*DYN' || kdv_fail "$bin is not a position-independent executable"
    readelf -W -l "$bin" | grep -q GNU_RELRO || kdv_fail "$bin has no RELRO segment"
    readelf -d "$bin" | grep -qE 'FLAGS.*\bNOW\b' || kdv_fail "$bin is not linked with -z now"
    readelf -W --dyn-syms "$bin" | grep -q '__[a-z]*_chk' || kdv_fail "$bin calls no fortified functions"
  done
}

# --version and --help answer on a pipe, exit 0 and send no terminal control.
check_options() {
  local bin=$1 out rc
  out=$("$bin" --version </dev/null 2>&1)
  rc=$?
  kdv_expect_eq "$bin --version exit code" 0 "$rc"
  kdv_expect_eq "$bin --version" "kormeldavinte-install 1.0.0" "${out%%$'\n'*}"
  out=$("$bin" --help </dev/null 2>&1)
  rc=$?
  kdv_expect_eq "$bin --help exit code" 0 "$rc"
  [[ "$out" == Aufruf:* ]] || kdv_fail "$bin --help does not start with the usage line: '${out%%$'\n'*}'"
  [[ "$out" == *KORMELDAVINTE_LPT1* ]] || kdv_fail "$bin --help does not name the printer variable"
  [[ "$out" != *$'\e'* ]] || kdv_fail "$bin --help wrote terminal control sequences"
}

# 1. make install's rules, staged with DESTDIR under a chosen prefix.
opt_existed=0
[ -e /opt/kdv ] && opt_existed=1
DESTDIR="$WORK/staged" cmake --install "$KDV_BUILD" --prefix /opt/kdv --strip >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; kdv_fail "cmake --install with DESTDIR failed"; }
[ "$opt_existed" = 1 ] || [ ! -e /opt/kdv ] || kdv_fail "DESTDIR was not honoured: /opt/kdv was written"
check_tree "$WORK/staged/opt/kdv"
check_options "$WORK/staged/opt/kdv/bin/kormeldavinte-install"

# 2. The Debian package, built twice from debian/ in copies of the tree.
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || { echo "package: $tool is missing (make test installs it)"; exit 77; }
done
export DEB_BUILD_OPTIONS="nocheck parallel=4"
build_log=$WORK/packages.log
bash "$KDV_SOURCE/scripts/build-package.sh" "$WORK/one" >>"$build_log" 2>&1 &
first=$!
bash "$KDV_SOURCE/scripts/build-package.sh" "$WORK/two/a/longer/path" >>"$build_log" 2>&1 ||
  { cat "$build_log"; kdv_fail "dpkg-buildpackage failed"; }
wait $first || { cat "$build_log"; kdv_fail "dpkg-buildpackage failed"; }
deb=$(ls "$WORK"/one/kormeldavinte-install_*.deb 2>/dev/null | head -1)
dbgsym=$(ls "$WORK"/one/kormeldavinte-install-dbgsym_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || kdv_fail "no .deb was built"
[ -n "$dbgsym" ] || kdv_fail "no -dbgsym package was built"
for f in "$deb" "$dbgsym"; do
  cmp -s "$f" "$WORK/two/a/longer/path/$(basename "$f")" ||
    kdv_fail "$(basename "$f") differs between two builds of the same tree: not reproducible"
done
kdv_expect_eq "package name" kormeldavinte-install "$(dpkg-deb -f "$deb" Package)"
kdv_expect_eq "Recommends" "libc-l10n, libpulse0" "$(dpkg-deb -f "$deb" Recommends)"
kdv_expect_eq "Suggests" "ncurses-term" "$(dpkg-deb -f "$deb" Suggests)"
dpkg-deb -x "$deb" "$WORK/deb" || kdv_fail "dpkg-deb -x failed"
check_tree "$WORK/deb/usr" package
check_options "$WORK/deb/usr/bin/kormeldavinte-install"

# The debug symbols: each program names its build-id and its debug file,
# which the -dbgsym package holds.
dpkg-deb -x "$dbgsym" "$WORK/dbgsym" || kdv_fail "dpkg-deb -x of the -dbgsym package failed"
for bin in "$WORK"/deb/usr/bin/*; do
  id=$(readelf -n "$bin" | sed -n 's/.*Build ID: *\([0-9a-f]*\).*/\1/p')
  [ -n "$id" ] || kdv_fail "$bin has no build-id"
  readelf -W -S "$bin" | grep -q '\.gnu_debuglink' || kdv_fail "$bin has no debug link"
  debug=$WORK/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [ -f "$debug" ] || kdv_fail "the -dbgsym package has no debug file for $(basename "$bin") ($id)"
  readelf -W -S "$debug" 2>/dev/null | grep -q '\.debug_info' || kdv_fail "$debug holds no debug information"
done

# Depends names exactly the packages of the libraries the programs load.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
needed=$(for bin in "$WORK"/deb/usr/bin/*; do
  readelf -d "$bin" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'
done | sort -u | while read -r soname; do
  path=$(ldconfig -p | awk -v s="$soname" '$1 == s { print $NF; exit }')
  [ -n "$path" ] || { echo "unresolved:$soname"; continue; }
  owner=$(dpkg -S "$path" 2>/dev/null | head -1)
  echo "${owner%%:*}"
done | sort -u)
kdv_expect_eq "Depends against the libraries loaded" "$needed" "$depends"

# lintian with the informational and pedantic tags: every tag it prints is
# one that debian/*.lintian-overrides does not override with a reason.
lintian --no-cfg -I --pedantic "$WORK"/one/kormeldavinte-install_*.changes >"$WORK/lintian.log" 2>&1
grep -E '^[EWIPX]: ' "$WORK/lintian.log" && kdv_fail "lintian reported tags that are not overridden"
grep -q 'kormeldavinte' "$WORK/lintian.log" && { cat "$WORK/lintian.log"; kdv_fail "lintian reported something"; }

# 3. The package installed with dpkg into a root of its own (its
# dependencies are the host's), the installer run there as a normal user on
# its installed distribution, which is read-only for that user, with the
# default COMSPEC: the interpreter beside the installer must carry out the
# copy. Then the purge, which must leave only dpkg's own database.
ROOT=$WORK/root
mkdir -p "$ROOT/var/lib/dpkg/info" "$ROOT/var/lib/dpkg/updates" "$ROOT/var/lib/dpkg/triggers"
: >"$ROOT/var/lib/dpkg/status"
: >"$ROOT/var/lib/dpkg/available"
dpkg --root="$ROOT" --force-depends --force-not-root -i "$deb" >"$WORK/dpkg.log" 2>&1 ||
  { cat "$WORK/dpkg.log"; kdv_fail "dpkg -i failed"; }
dist="$ROOT/usr/share/kormeldavinte/dist"
[ -f "$ROOT/usr/share/man/de/man1/kormeldavinte-install.1.gz" ] || kdv_fail "the German manual page is not installed"
mkdir -p "$WORK/c" "$WORK/home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  # A user who owns nothing of the package: nobody, with a home and a C: of
  # its own, the rest of the work folder only passable.
  chmod 711 "$WORK"
  chown 65534:65534 "$WORK/c" "$WORK/home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
unset COMSPEC KORMELDAVINTE_LPT1 XDG_DATA_HOME
cd "$dist"
kdv_run HOME="$WORK/home" KORMELDAVINTE_DRIVE_C="$WORK/c" "${as_user[@]}" "$ROOT/usr/bin/kormeldavinte-install"
kdv_wait_for "Installationsprogramm   für   K O R M E L D A V I N T E"
kdv_keys P
kdv_wait_for "Installieren"
kdv_keys I
kdv_wait_for "Gültige Laufwerke:"
kdv_keys Enter
kdv_wait_for "[ Verzeichnis: ]"
kdv_keys Enter
kdv_wait_for "Alles klar"
kdv_keys J
kdv_wait_for "Installation beendet" 20
for f in QZ7.COM QZ7.DOC LIZENZ.TXT REGISTER.TXT STANDARD.DT SYSHELP.HLP; do
  cmp -s "$dist/$f" "$WORK/c/WQZ7/$f" || kdv_fail "C:\\WQZ7\\$f did not arrive intact"
done
if [ ${#as_user[@]} -gt 0 ]; then
  owner=$(stat -c %u "$WORK/c/WQZ7/QZ7.COM")
  kdv_expect_eq "owner of the installed files" 65534 "$owner"
fi
kdv_keys E
kdv_expect_eq "exit code after Ende" 0 "$(kdv_wait_exit)"
[ -z "$(ls -A "$WORK/home")" ] || kdv_fail "the run wrote below HOME although C: was mapped: $(ls -A "$WORK/home")"
cd "$WORK"
dpkg --root="$ROOT" --force-not-root --purge kormeldavinte-install >>"$WORK/dpkg.log" 2>&1 ||
  { cat "$WORK/dpkg.log"; kdv_fail "dpkg --purge failed"; }
left=$(cd "$ROOT" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg' ! -path './var/lib/dpkg/*')
[ -z "$left" ] || kdv_fail "the purge left files behind: $left"
leftover=$(ls -A "$ROOT/var/lib/dpkg/info" | grep -v '^format$')
[ -z "$leftover" ] || kdv_fail "the purge left dpkg info files: $leftover"
grep -q '^Package: kormeldavinte-install$' "$ROOT/var/lib/dpkg/status" && kdv_fail "the purged package is still in dpkg's status"
echo "package: all checks passed"
