#!/usr/bin/env bash
# Installation and packaging: the install rules staged below a temporary
# root with DESTDIR, and the Debian package built with CPack and unpacked.
# From each place: --version and --help answer without a terminal; from the
# unpacked package the installer runs in tmux on its installed (read-only)
# sample distribution, finds the interpreter beside itself, installs onto a
# temporary C: and ends with exit code 0.
set -u

BUILD=${KDV_BUILD:?KDV_BUILD names the build directory}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/kdv-package-e2e-XXXXXX")
SOCKET="kdv-package-$$"
FAILED=0

cleanup() {
  tmux -L "$SOCKET" kill-server 2>/dev/null
  chmod -R u+w "$WORK" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  FAILED=1
}

# The files every installation holds, relative to the prefix.
check_tree() {
  local root=$1 f
  for f in bin/kormeldavinte-install bin/kormeldavinte-command \
    share/man/man1/kormeldavinte-install.1 share/man/man1/kormeldavinte-command.1 \
    share/kormeldavinte/dist/QZ7.COM share/kormeldavinte/dist/QZ7.DOC share/kormeldavinte/dist/LIZENZ.TXT \
    share/kormeldavinte/dist/REGISTER.TXT share/kormeldavinte/dist/STANDARD.DT \
    share/kormeldavinte/dist/SYSHELP.HLP share/doc/kormeldavinte-install/README.md; do
    [ -f "$root/$f" ] || fail "$root: $f is missing"
  done
  [ -x "$root/bin/kormeldavinte-install" ] || fail "$root: the installer is not executable"
  cmp -s "$BUILD/dist/QZ7.DOC" "$root/share/kormeldavinte/dist/QZ7.DOC" || fail "$root: QZ7.DOC differs from the build"
}

# --version and --help answer on a pipe, exit 0 and send no terminal control.
check_options() {
  local bin=$1 out rc
  out=$("$bin" --version </dev/null 2>&1)
  rc=$?
  [ "$rc" = 0 ] || fail "$bin --version: exit code $rc"
  [ "$out" = "kormeldavinte-install 1.0.0" ] || fail "$bin --version printed '$out'"
  out=$("$bin" --help </dev/null 2>&1)
  rc=$?
  [ "$rc" = 0 ] || fail "$bin --help: exit code $rc"
  [[ "$out" == Aufruf:* ]] || fail "$bin --help does not start with the usage line: '${out%%$'\n'*}'"
  [[ "$out" == *KORMELDAVINTE_LPT1* ]] || fail "$bin --help does not name the printer variable"
  [[ "$out" != *$'\e'* ]] || fail "$bin --help wrote terminal control sequences"
}

# 1. make install's rules, staged with DESTDIR under a chosen prefix.
opt_existed=0
[ -e /opt/kdv ] && opt_existed=1
DESTDIR="$WORK/staged" cmake --install "$BUILD" --prefix /opt/kdv >"$WORK/install.log" 2>&1 ||
  { cat "$WORK/install.log"; fail "cmake --install with DESTDIR failed"; }
check_tree "$WORK/staged/opt/kdv"
[ "$opt_existed" = 1 ] || [ ! -e /opt/kdv ] || fail "DESTDIR was not honoured: /opt/kdv was written"
check_options "$WORK/staged/opt/kdv/bin/kormeldavinte-install"

# 2. The Debian package, built from the same tree and unpacked.
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; fail "cpack failed"; }
deb=$(ls "$WORK"/pkg/kormeldavinte-install_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
  fail "no .deb was built"
  exit 1
fi
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libncursesw6* ]] || fail "the package does not depend on libncursesw6: '$depends'"
[[ "$depends" == *libtinfo6* ]] || fail "the package does not depend on libtinfo6: '$depends'"
[ "$(dpkg-deb -f "$deb" Package)" = kormeldavinte-install ] || fail "the package has another name"
dpkg-deb -x "$deb" "$WORK/deb" || fail "dpkg-deb -x failed"
check_tree "$WORK/deb/usr"
check_options "$WORK/deb/usr/bin/kormeldavinte-install"

# 3. The unpacked installer on its installed distribution, made read-only as
# an installed one is for a user, with the default COMSPEC.
dist="$WORK/deb/usr/share/kormeldavinte/dist"
chmod -R a-w "$dist"
mkdir -p "$WORK/c" "$WORK/home"
tmux -L "$SOCKET" new-session -d -x 80 -y 25 \
  "cd '$dist' && env -u COMSPEC -u KORMELDAVINTE_LPT1 HOME='$WORK/home' XDG_DATA_HOME= \
   KORMELDAVINTE_DRIVE_C='$WORK/c' TERM=xterm-256color LANG=C.UTF-8 \
   '$WORK/deb/usr/bin/kormeldavinte-install'; echo \$? >'$WORK/exit'; sleep 60"

screen_text() { tmux -L "$SOCKET" capture-pane -p 2>/dev/null; }
wait_for_screen() {
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    screen_text | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
keys() { tmux -L "$SOCKET" send-keys "$@"; }

wait_for_screen "Installationsprogramm   für   K O R M E L D A V I N T E" 10 || fail "the main screen did not appear"
keys P
sleep 0.3
keys I
wait_for_screen "Gültige Laufwerke:" 5 || fail "no drive dialog: $(screen_text | sed -n 12p)"
keys Enter
wait_for_screen "[ Verzeichnis: ]" 5 || fail "no directory dialog"
keys Enter
wait_for_screen "Alles klar" 5 || fail "no confirmation"
keys J
wait_for_screen "Installation beendet" 20 || fail "the installation from the installed distribution failed: $(screen_text)"
for f in QZ7.COM QZ7.DOC LIZENZ.TXT SYSHELP.HLP; do
  [ -f "$WORK/c/WQZ7/$f" ] || fail "C:\\WQZ7\\$f did not arrive (the interpreter beside the installer was not used?)"
done
keys E
for ((i = 0; i < 100; i++)); do
  [ -e "$WORK/exit" ] && break
  sleep 0.1
done
[ "$(cat "$WORK/exit" 2>/dev/null)" = 0 ] || fail "exit code '$(cat "$WORK/exit" 2>/dev/null)' after Ende"
[ -z "$(ls -A "$WORK/home" 2>/dev/null)" ] || fail "the run wrote below HOME although C: was mapped: $(ls -A "$WORK/home")"

[ "$FAILED" = 0 ] && echo "package: all checks passed"
exit "$FAILED"
