#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process benchmark: `velmor-db dump` beside Debian's `mdb-export` on the
# same Jet 4 file of 100 000 rows (bodies of about 330 characters), written by
# the project's writer. Prints the median and best wall time of RUNS runs of
# each, and each one's peak resident memory, also net of its own start-up
# floor (`velmor-db tables` and `mdb-tables` on the same file).
#   bench/dump_vs_mdbexport.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-10}
velmor_db=$build/tools/velmor-db
cmake --build "$build" --target velmor-db >/dev/null
command -v mdb-export >/dev/null || { echo "mdb-export is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=big_book.sh
. bench/big_book.sh
write_big_book "$work/big.txt" 100000
"$velmor_db" build "$work/big.txt" "$work/big.mdb" --jet4 >/dev/null
db=$work/big.mdb
echo "file: $(stat -c %s "$db") bytes, $(($("$velmor_db" dump "$db" tblMain | wc -l) - 1)) rows"

# Runs a command RUNS times; prints "median best peak-KB" (wall seconds).
measure() {
  : >"$work/times"
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/t" "$@" >/dev/null
    cat "$work/t" >>"$work/times"
  done
  sort -n "$work/times" | awk '{ t[NR] = $1; if ($2 > m) m = $2 }
    END { printf "%s %s %d\n", t[int((NR + 1) / 2)], t[1], m }'
}

read -r v_med v_best v_mem < <(measure "$velmor_db" dump "$db" tblMain)
read -r m_med m_best m_mem < <(measure mdb-export "$db" tblMain)
read -r _ _ v_floor < <(measure "$velmor_db" tables "$db")
read -r _ _ m_floor < <(measure mdb-tables "$db")

printf '%-28s %9s %9s %10s %12s\n' program median best "peak KB" "net of floor"
printf '%-28s %8ss %8ss %10d %12d\n' "velmor-db dump" "$v_med" "$v_best" "$v_mem" $((v_mem - v_floor))
printf '%-28s %8ss %8ss %10d %12d\n' "mdb-export" "$m_med" "$m_best" "$m_mem" $((m_mem - m_floor))
awk -v a="$m_med" -v b="$v_med" 'BEGIN { printf "velmor-db dump is %.1f times as fast as mdb-export (medians)\n", a / b }'

if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs "$runs" "$velmor_db dump $db tblMain > /dev/null" \
    "mdb-export $db tblMain > /dev/null"
fi
