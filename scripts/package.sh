#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian packages, velmor and velmor-dbgsym, with dpkg-buildpackage
# from a clean copy of the source tree (the files git tracks or would track, as
# they are now), and puts them with their .changes and .buildinfo into the
# folder given (by default dist/). The copy lies under $TMPDIR and is removed.
# The build's log is shown only when it fails.
#
# usage: scripts/package.sh [out-dir]
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$source_dir/dist}")

for tool in dpkg-buildpackage dpkg-checkbuilddeps; do
  command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing (dpkg-dev)" >&2; exit 1; }
done
if ! missing=$(cd "$source_dir" && dpkg-checkbuilddeps 2>&1); then
  echo "package.sh: ${missing#dpkg-checkbuilddeps: error: }" >&2
  echo "package.sh: ./scripts/setup.sh --tests installs them" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
version=$(cd "$source_dir" && dpkg-parsechangelog -S Version)
tree=$work/velmor-${version%-*}
mkdir "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Deleted files are still listed until the deletion is committed.
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null --files-from=- -cf -) | tar -xf - -C "$tree"
else
  tar -C "$source_dir" --exclude='./build*' --exclude=./dist --exclude=./tests/node_modules \
    --exclude=./bench/node_modules --exclude=./fuzz/corpus-work -cf - . | tar -xf - -C "$tree"
fi

jobs=$(nproc)
if ! (cd "$tree" && DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=$jobs}" \
      dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1; then
  cat "$work/build.log" >&2
  echo "package.sh: dpkg-buildpackage failed" >&2
  exit 1
fi
mkdir -p "$out"
cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$out"/
(cd "$out" && ls ./*.deb)
