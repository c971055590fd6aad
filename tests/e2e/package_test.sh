#!/usr/bin/env bash
# Installation and packaging: the install rules staged below a temporary
# root with DESTDIR (stripped, as make install does), and the Debian package
# built with CPack and unpacked. Both trees hold what the README's table
# lists and nothing else; the programs are stripped and hardened; the
# package depends on exactly the libraries its programs load, and lintian
# (where installed) finds neither error nor warning. From each place:
# --version and --help answer without a terminal; from the unpacked package
# the installer runs in tmux on its installed (read-only) sample
# distribution, finds the interpreter beside itself, installs onto a
# temporary C: and ends with exit code 0.
source "$(dirname "$0")/lib.sh"
kdv_init package
# The installed distribution is made read-only below; give the cleanup its rights back.
trap 'chmod -R u+w "$KDV_TMP" 2>/dev/null; kdv_cleanup' EXIT
WORK=$KDV_TMP
README=${KDV_SOURCE:-$(dirname "$0")/../..}/README.md

# The installed-files table of the README: its first column, one path
# relative to the prefix a row (a directory ends in /).
readme_paths() {
  awk '/^Both install the same files/ { on = 1 } on && /^\|/ { table = 1 } table && !/^\|/ { exit }
       table' "$README" | sed -n 's/^| `\([^`]*\)`.*/\1/p'
}

# The tree below a prefix is what the README lists: every listed path is
# there and every installed file is a listed one or below a listed directory.
check_tree() {
  local root=$1 f p listed
  mapfile -t listed < <(readme_paths)
  [ ${#listed[@]} -ge 5 ] || kdv_fail "the README's table of installed files was not found"
  for p in "${listed[@]}"; do
    [ -e "$root/$p" ] || kdv_fail "$root: $p (in the README's table) is not installed"
  done
  while IFS= read -r f; do
    local covered=0
    for p in "${listed[@]}"; do
      if [ "$f" = "$p" ] || { [[ "$p" == */ ]] && [[ "$f" == "$p"* ]]; }; then covered=1; break; fi
    done
    [ $covered = 1 ] || kdv_fail "$root: $f is installed but not in the README's table"
  done < <(cd "$root" && find . -type f | sed 's|^\./||')
  [ -x "$root/bin/kormeldavinte-install" ] || kdv_fail "$root: the installer is not executable"
  cmp -s "$KDV_BUILD/dist/QZ7.DOC" "$root/share/kormeldavinte/dist/QZ7.DOC" ||
    kdv_fail "$root: QZ7.DOC differs from the build"
  gzip -t "$root/share/man/man1/kormeldavinte-install.1.gz" "$root/share/doc/kormeldavinte-install/changelog.gz" ||
    kdv_fail "$root: a compressed file is broken"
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
  kdv_expect_eq "$bin --version" "kormeldavinte-install 1.0.0" "$out"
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

# 2. The Debian package, built from the same tree and unpacked.
cpack -G DEB --config "$KDV_BUILD/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; kdv_fail "cpack failed"; }
deb=$(ls "$WORK"/pkg/kormeldavinte-install_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || kdv_fail "no .deb was built"
kdv_expect_eq "package name" kormeldavinte-install "$(dpkg-deb -f "$deb" Package)"
dpkg-deb -x "$deb" "$WORK/deb" || kdv_fail "dpkg-deb -x failed"
check_tree "$WORK/deb/usr"
check_options "$WORK/deb/usr/bin/kormeldavinte-install"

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

if command -v lintian >/dev/null; then
  lintian --no-cfg --fail-on error,warning "$deb" >"$WORK/lintian.log" 2>&1 ||
    { cat "$WORK/lintian.log"; kdv_fail "lintian found errors or warnings"; }
  grep -E '^[EW]: ' "$WORK/lintian.log" && kdv_fail "lintian reported errors or warnings"
else
  echo "package: lintian is not installed; the lintian check is skipped"
fi

# 3. The unpacked installer on its installed distribution, read-only as an
# installed one is for a user, with the default COMSPEC: the interpreter
# beside the installer must carry out the copy.
dist="$WORK/deb/usr/share/kormeldavinte/dist"
chmod -R a-w "$dist"
mkdir -p "$WORK/c" "$WORK/home"
unset COMSPEC KORMELDAVINTE_LPT1 XDG_DATA_HOME
cd "$dist"
kdv_run HOME="$WORK/home" KORMELDAVINTE_DRIVE_C="$WORK/c" "$WORK/deb/usr/bin/kormeldavinte-install"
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
kdv_keys E
kdv_expect_eq "exit code after Ende" 0 "$(kdv_wait_exit)"
[ -z "$(ls -A "$WORK/home")" ] || kdv_fail "the run wrote below HOME although C: was mapped: $(ls -A "$WORK/home")"
echo "package: all checks passed"
