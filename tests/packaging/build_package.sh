#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package afresh into <out-dir> for the tests that need it.
#
# usage: build_package.sh <source-dir> <out-dir>
# Exit status 77 (skipped) when the package's build dependencies are missing.
set -uo pipefail
source_dir=$1
out=$2
# No package of an earlier run may stand in for this one.
rm -rf "$out"

command -v dpkg-checkbuilddeps >/dev/null || { echo "SKIP: dpkg-checkbuilddeps is missing (dpkg-dev)"; exit 77; }
if ! missing=$(cd "$source_dir" && dpkg-checkbuilddeps 2>&1); then
  echo "SKIP: ${missing#dpkg-checkbuilddeps: error: } (./scripts/setup.sh --tests installs them)"
  exit 77
fi
bash "$source_dir/scripts/package.sh" "$out" || { echo "FAIL: scripts/package.sh did not build the package" >&2; exit 1; }
echo "PASS"
