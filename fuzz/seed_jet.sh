#!/usr/bin/env bash
# Makes run-time seeds for the Jet reader fuzzer in the folder $1: pieces cut
# from the real Access files (which are never copied into the repository).
set -euo pipefail
out=$1
testdata=${VELMOR_TESTDATA_DIR:-$(dirname "$0")/../../shared/testdata}
mkdir -p "$out"
if [ -f "$testdata/DateTestDatabase.mdb" ]; then
  cp "$testdata/DateTestDatabase.mdb" "$out/date-whole.mdb"
  head -c $((16 * 4096)) "$testdata/DateTestDatabase.mdb" >"$out/date-16-pages.mdb"
fi
if [ -f "$testdata/nwind.mdb" ]; then
  # The catalog and the first tables' pages, and a cut that is no whole number of pages.
  head -c $((48 * 2048)) "$testdata/nwind.mdb" >"$out/nwind-48-pages.mdb"
  head -c $((24 * 2048)) "$testdata/nwind.mdb" >"$out/nwind-24-pages.mdb"
  head -c $((8 * 2048 + 100)) "$testdata/nwind.mdb" >"$out/nwind-cut.mdb"
fi
