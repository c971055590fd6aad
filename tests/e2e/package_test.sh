#!/usr/bin/env bash
# Installation and packaging: the install rules staged below a temporary
# root with DESTDIR, and the Debian package built with CPack and unpacked.
# From each place: --version and --help answer without a terminal; from the
# unpacked package the installer runs in tmux on its installed (read-only)
# sample distribution, finds the interpreter beside itself, installs onto a
# temporary C: and ends with exit code 0.
source "$(dirname "$0")/lib.sh"
kdv_init package
# The installed distribution is made read-only below; give the cleanup its rights back.
trap 'chmod -R u+w "$KDV_TMP" 2>/dev/null; kdv_cleanup' EXIT
WORK=$KDV_TMP

# The files every installation holds, relative to the prefix.
check_tree() {
  local root=$1 f
  for f in bin/kormeldavinte-install bin/kormeldavinte-command \
    share/man/man1/kormeldavinte-install.1 share/man/man1/kormeldavinte-command.1 \
    share/kormeldavinte/dist/QZ7.COM share/kormeldavinte/dist/QZ7.DOC share/kormeldavinte/dist/LIZENZ.TXT \
    share/kormeldavinte/dist/REGISTER.TXT share/kormeldavinte/dist/STANDARD.DT \
    share/kormeldavinte/dist/SYSHELP.HLP share/doc/kormeldavinte-install/README.md; do
    [ -f "$root/$f" ] || kdv_fail "$root: $f is missing"
  done
  [ -x "$root/bin/kormeldavinte-install" ] || kdv_fail "$root: the installer is not executable"
  cmp -s "$KDV_BUILD/dist/QZ7.DOC" "$root/share/kormeldavinte/dist/QZ7.DOC" ||
    kdv_fail "$root: QZ7.DOC differs from the build"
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
DESTDIR="$WORK/staged" cmake --install "$KDV_BUILD" --prefix /opt/kdv >"$WORK/install.log" 2>&1 ||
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
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libncursesw6* && "$depends" == *libtinfo6* ]] ||
  kdv_fail "the package does not declare ncursesw: '$depends'"
dpkg-deb -x "$deb" "$WORK/deb" || kdv_fail "dpkg-deb -x failed"
check_tree "$WORK/deb/usr"
check_options "$WORK/deb/usr/bin/kormeldavinte-install"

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
