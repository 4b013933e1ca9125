#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian 12 packages Velmor needs: by default those that building
# it and running it need; with --tests also those of the tests, benchmarks,
# fuzzers and package checks. Safe to run again; prints nothing and touches no
# package list when everything is already there. Run it as an ordinary user:
# it asks sudo for root only to install what is missing (run as root, it needs
# no sudo).
#
# usage: scripts/setup.sh [--tests]
set -euo pipefail

with_tests=0
case "${1:-}" in
  "") ;;
  --tests) with_tests=1 ;;
  *) echo "usage: scripts/setup.sh [--tests]" >&2; exit 2 ;;
esac

packages=(
  # build: the default build also compiles the tests and benchmarks, whose
  # configuration asks for Google Benchmark and SQLite
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxcb1-dev
  libbenchmark-dev libsqlite3-dev
  # fonts the program names ("Times New Roman", "Arial" resolve to Liberation)
  fonts-liberation fontconfig
)
if [ "$with_tests" -eq 1 ]; then
  packages+=(
    # tests: the independent Jet reader, PDF inspection, a print queue, a desktop
    mdbtools poppler-utils cups cups-client cups-bsd printer-driver-cups-pdf
    xvfb xauth x11-utils xdotool openbox imagemagick desktop-file-utils appstream file
    # tests: a window manager's keys and clipboard, and a screen reader's view of the program
    wmctrl xclip dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-pil
    # the Debian package: its build, its checks (lintian, hardening-check) and its manual pages
    dpkg-dev debhelper devscripts lintian man-db
    # benchmarks and fuzzers
    clang libclang-rt-14-dev llvm time valgrind python3 python3-matplotlib
    # the start-up bench's first-paint probe: an X client of the Damage extension
    libxcb-damage0-dev
    # mdb-reader, a second independent Jet reader, comes from npm (below)
  )
  # Node.js and npm come from Debian where the machine has none of its own.
  command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
fi

# Real package names only: dpkg-query never reports a virtual package as installed.
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup.sh: these packages are missing: ${missing[*]}" >&2
      echo "setup.sh: run it as root (there is no sudo) to install them." >&2
      exit 1
    fi
    as_root=(sudo)
  fi
  echo "setup.sh: installing ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >/dev/null
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# mdb-reader, the tests' second independent Jet reader, into the git-ignored tests/node_modules
# (as the invoking user when setup itself was run with sudo); the tests that need it skip
# when it is absent.
root_dir="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$with_tests" -eq 1 ] && command -v npm >/dev/null 2>&1 && [ ! -f "$root_dir/tests/node_modules/mdb-reader/package.json" ]; then
  as_user=()
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ]; then as_user=(sudo -u "$SUDO_USER"); fi
  "${as_user[@]}" npm install --prefix "$root_dir/tests" --no-save --no-audit --no-fund --silent \
    mdb-reader@3.2.0 >/dev/null 2>&1 ||
    echo "setup.sh: npm could not install mdb-reader; the tests that use it will be skipped" >&2
fi
