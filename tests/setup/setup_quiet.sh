#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# On a machine where everything is installed, scripts/setup.sh, both the
# set-up to run (no argument) and the one to test (--tests), run by an
# unprivileged user, and then by root when this test runs as root, must end
# with status 0, print nothing and leave apt's package lists alone.
#
# It runs in a session of its own, without a terminal, so that a set-up that
# wrongly asks sudo for a password fails at once instead of waiting.
#
# usage: setup_quiet.sh <source-dir>
# Exit status 77 (skipped) when root cannot take on an unprivileged user, or
# when the source tree has not been set up: the set-up's one install outside
# dpkg, mdb-reader in the git-ignored tests/node_modules, is not there (a fresh
# clone or worktree), so the set-up would rightly fetch it.
set -uo pipefail

source_dir=$(cd "$1" && pwd)
setup=$source_dir/scripts/setup.sh
fail() { echo "FAIL: $*" >&2; exit 1; }

if command -v npm >/dev/null && [ ! -f "$source_dir/tests/node_modules/mdb-reader/package.json" ]; then
  echo "SKIP: $source_dir/tests/node_modules holds no mdb-reader: run scripts/setup.sh there first"
  exit 77
fi

# Runs both set-ups with the command prefix given and checks their status and output.
expect_quiet() {
  local who=$1 out status set
  shift
  for set in "" --tests; do
    out=$("$@" setsid --wait bash "$setup" $set </dev/null 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "as $who, setup.sh $set ended with status $status: $out"
    [ -z "$out" ] || fail "as $who, setup.sh $set printed: $out"
    echo "as $who: setup.sh ${set:-(to run)}: status 0, no output"
  done
}

if [ "$(id -u)" -ne 0 ]; then
  expect_quiet "$(id -un)" env
  echo "PASS"
  exit 0
fi

# nobody (65534) owns nothing and may not use sudo.
unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent)
if ! "${unprivileged[@]}" test -r "$setup"; then
  echo "SKIP: the user nobody cannot read $setup"
  exit 77
fi
expect_quiet nobody "${unprivileged[@]}"

lists() { find /var/lib/apt/lists -maxdepth 1 -type f -printf '%f %s %T@\n' 2>/dev/null | sort; }
before=$(lists)
expect_quiet root env
[ "$(lists)" = "$before" ] || fail "as root, setup.sh changed the package lists in /var/lib/apt/lists"
echo "PASS"
