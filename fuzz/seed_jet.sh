#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes run-time seeds for the Jet reader fuzzer in the folder $1: the sample
# book, a short book with a long body and a book of headers of every length,
# written by velmor-db build in both formats, and pieces cut from the real Access files (which are never copied
# into the repository). velmor-db is $VELMOR_DB, or the one in build/.
set -euo pipefail
out=$1
root=$(cd "$(dirname "$0")/.." && pwd)
testdata=${VELMOR_TESTDATA_DIR:-$root/../shared/testdata}
velmor_db=${VELMOR_DB:-$root/build/tools/velmor-db}
mkdir -p "$out"
if [ -x "$velmor_db" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  short=$tmp/short.txt
  sweep=$tmp/lengths.txt
  long=$(head -c 5000 /dev/zero | tr '\0' 'x')
  printf 'record 1 200\nheader "Opening"\nbody "It'"'"'s short."\n\nrecord 2 1\nheader null\nbody "%s"\n\nrecord 3 2\nheader "Three"\nbody null\n' \
    "$long" >"$short"
  # Headers of every length from 0 to 255, so Jet 3 rows cross 256 bytes.
  awk 'BEGIN { for (n = 0; n < 256; n++) { h = sprintf("%*s", n, ""); gsub(/ /, "h", h)
    printf "record %d %d\nheader \"%s\"\nbody %s\n\n", n + 1, n, h, (n % 2 ? "null" : "\"b\"") } }' >"$sweep"
  for v in jet3 jet4; do
    "$velmor_db" build "$sweep" "$out/lengths-$v.mdb" "--$v" >/dev/null || true
    "$velmor_db" build "$root/data/sample-book.txt" "$out/sample-$v.mdb" "--$v" >/dev/null || true
    "$velmor_db" build "$short" "$out/short-$v.mdb" "--$v" >/dev/null || true
  done
fi
if [ -f "$testdata/DateTestDatabase.mdb" ]; then
  cat "$testdata/DateTestDatabase.mdb" >"$out/date-whole.mdb"
  head -c $((16 * 4096)) "$testdata/DateTestDatabase.mdb" >"$out/date-16-pages.mdb"
fi
if [ -f "$testdata/nwind.mdb" ]; then
  # The catalog and the first tables' pages, and a cut that is no whole number of pages.
  head -c $((48 * 2048)) "$testdata/nwind.mdb" >"$out/nwind-48-pages.mdb"
  head -c $((24 * 2048)) "$testdata/nwind.mdb" >"$out/nwind-24-pages.mdb"
  head -c $((8 * 2048 + 100)) "$testdata/nwind.mdb" >"$out/nwind-cut.mdb"
fi
