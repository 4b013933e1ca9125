#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package a second time, later and in a folder whose name
# and length differ from the first build's, and compares both builds' .debs
# (velmor and velmor-dbgsym) byte for byte. A difference is shown file by
# file, so the failure names what the build folder or the time reached.
#
# usage: reproducible.sh <source-dir> <first-package-dir>
# Exit status 77 (skipped) when the first build did not make a package.
set -uo pipefail
source_dir=$1
first=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

debs=("$first"/*.deb)
[ -f "${debs[0]}" ] || { echo "SKIP: no package in $first (see the test package_build)"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
deeper=$scratch/a-folder/of-another/length
mkdir -p "$deeper"
TMPDIR=$deeper bash "$source_dir/scripts/package.sh" "$scratch/second" >/dev/null ||
  fail "scripts/package.sh did not build the second package"

# Lists each member of a .deb's control and data archives with its mode,
# owner, size and time, then each file's checksum; run in a scratch folder.
describe() {
  local deb=$1 part
  for part in ctrl fsys; do
    rm -rf "$part" && mkdir "$part"
    dpkg-deb "--$part-tarfile" "$deb" | tar -tvf - | sort -k6
    dpkg-deb "--$part-tarfile" "$deb" | tar -xf - -C "$part"
    (cd "$part" && find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
  done
}

status=0
for deb in "${debs[@]}"; do
  name=$(basename "$deb")
  second=$scratch/second/$name
  [ -f "$second" ] || { echo "the second build made no $name" >&2; status=1; continue; }
  if cmp -s "$deb" "$second"; then
    echo "$name: the same, byte for byte ($(stat -c %s "$deb") bytes)"
    continue
  fi
  status=1
  echo "$name differs between the two builds:" >&2
  mkdir -p "$scratch/first-files" "$scratch/second-files"
  diff <(cd "$scratch/first-files" && describe "$deb") <(cd "$scratch/second-files" && describe "$second") >&2
  if command -v diffoscope >/dev/null; then diffoscope --text - "$deb" "$second" >&2; fi
done
[ "$status" -eq 0 ] || fail "two builds of one source give different packages"
echo "PASS"
