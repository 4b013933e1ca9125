#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process benchmark: `velmor-db build` of a book of 1 000 000 passages
# (bodies of about 330 characters) beside a book of 100 000, run by run
# interleaved. Prints the median wall time and peak resident memory of each and
# the median of the per-round ratios (a writer whose memory does not grow with
# the book has a memory ratio of about 1), then reads the large book back with
# velmor-db dump, mdb-export and mdb-reader and checks that all three give the
# source's rows.
#   bench/build_big_book.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build}
runs=${2:-5}
velmor_db=$build/tools/velmor-db
cmake --build "$build" --target velmor-db >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The source, and beside it each row as the readers print it: fields joined by
# the unit separator, one row a line.
book() {
  awk -v n="$1" -v rows="$work/rows-$1" 'BEGIN {
    srand(7)
    split("the a door well lamp window traveller wind water hand friend house night " \
          "morning road stone river garden silence word", w, " ")
    for (i = 1; i <= n; i++) {
      body = ""
      while (length(body) < 330) body = body (body == "" ? "" : " ") w[int(rand() * 20) + 1]
      body = substr(body, 1, 330)
      printf "record %d %d\nheader \"Passage %d\"\nbody \"%s\"\n", i, i, i, body
      printf "%d\037%d\037Passage %d\037%s\n", i, i, i, body >rows
    }
  }' >"$work/book-$1.txt"
}
book 100000
book 1000000

: >"$work/rounds"
for _ in $(seq "$runs"); do
  for n in 100000 1000000; do
    /usr/bin/time -f "%e %M" -o "$work/t-$n" "$velmor_db" build "$work/book-$n.txt" "$work/book-$n.mdb"
  done
  echo "$(cat "$work/t-100000") $(cat "$work/t-1000000")" >>"$work/rounds"
done
echo "large book: $(stat -c %s "$work/book-1000000.mdb") bytes"
awk '{ st[NR] = $1; sm[NR] = $2; lt[NR] = $3; lm[NR] = $4; rt[NR] = $3 / $1; rm[NR] = $4 / $2 }
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    n = NR
    printf "%-20s %10s %14s\n", "passages", "median s", "median peak KB"
    printf "%-20s %10.2f %14d\n", "100 000", median(st, n), median(sm, n)
    printf "%-20s %10.2f %14d\n", "1 000 000", median(lt, n), median(lm, n)
    printf "per-round ratios (1 000 000 / 100 000): time %.2f, peak memory %.2f\n", median(rt, n), median(rm, n)
  }' "$work/rounds"

db=$work/book-1000000.mdb
expected=$(md5sum <"$work/rows-1000000" | cut -d' ' -f1)
dumped=$("$velmor_db" dump "$db" tblMain | tail -n +2 | tr '\t' '\037' | md5sum | cut -d' ' -f1)
echo "velmor-db dump: $([ "$dumped" = "$expected" ] && echo same rows || echo DIFFERENT ROWS)"
if command -v mdb-export >/dev/null; then
  exported=$(mdb-export -H -Q -d $'\037' -R $'\n' "$db" tblMain | md5sum | cut -d' ' -f1)
  echo "mdb-export: $([ "$exported" = "$expected" ] && echo same rows || echo DIFFERENT ROWS)"
fi
if [ -f tests/node_modules/mdb-reader/package.json ] && command -v node >/dev/null; then
  cat >"$work/read.mjs" <<JS
import MDBReader from "$root/tests/node_modules/mdb-reader/lib/node/index.js";
import { readFileSync, writeSync } from "node:fs";
const table = new MDBReader(readFileSync(process.argv[2])).getTable("tblMain");
const names = table.getColumnNames();
let out = "";
for (const row of table.getData()) {
  out += names.map((n) => row[n]).join("\x1f") + "\n";
  if (out.length > 1 << 20) { writeSync(1, out); out = ""; }
}
writeSync(1, out);
JS
  read=$(node --max-old-space-size=4096 "$work/read.mjs" "$db" | md5sum | cut -d' ' -f1)
  echo "mdb-reader: $([ "$read" = "$expected" ] && echo same rows || echo DIFFERENT ROWS)"
fi
