#!/usr/bin/env bash
# Checks the Debian packages the build and the tests need; installs the
# missing ones when running as root, otherwise names them and stops.
#   ensure-deps.sh        everything: build, tests, package (make build, make test)
#   ensure-deps.sh run    only what building and running the programs needs (make demo)
#   ensure-deps.sh list   prints the packages of "everything", one a line
# The README's list of dependencies names every package here (a test checks).
set -eu
missing=()
need() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' || missing+=("$1"); }
packages=(cmake g++ ninja-build pkgconf libncurses-dev)
# ncurses-term: the terminal types of the terminal matrix test; xterm to
# x11-utils: the xterm pixel test under Xvfb; pulseaudio: the test that plays
# the tones through a private sound server; debhelper: the package build;
# console-setup-linux: the screen font the check of the pictures draws with;
# locales (localedef) and libc-l10n: the tests in other locales and with the
# C library's German messages; strace: the test that the installed files are
# synced before success.
[ "${1:-}" = run ] || packages+=(libgtest-dev tmux procps dpkg-dev debhelper lintian pulseaudio ncurses-term util-linux
  xterm xvfb xdotool imagemagick x11-utils console-setup-linux locales libc-l10n strace)
if [ "${1:-}" = list ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi
for pkg in "${packages[@]}"; do need "$pkg"; done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  # The command on lines of at most 80 columns, continued with a backslash.
  echo "Missing packages; install them with:"
  line="  sudo apt-get install"
  for pkg in "${missing[@]}"; do
    if [ $((${#line} + 1 + ${#pkg} + 2)) -gt 80 ]; then
      echo "$line \\"
      line="   "
    fi
    line+=" $pkg"
  done
  echo "$line"
  exit 1
fi
