#!/usr/bin/env bash
# Start-up to the first page drawn, as a whole process, beside a bare Qt window
# with a text box, in one run. Usage: bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/VELMOR.MDB" "$work/"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_CONFIG_HOME="$work/config"

measure() {  # name binary -> mean wall ms and peak RSS KiB over $runs runs
  local name=$1 bin=$2 total=0 peak=0
  for _ in $(seq "$runs"); do
    local out
    out=$( { /usr/bin/time -f '%e %M' "$bin" >/dev/null 2>/dev/null; } 2>&1 | tail -n1)
    total=$(awk -v t="$total" -v e="${out% *}" 'BEGIN{print t+e}')
    local rss=${out#* }
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  awk -v n="$name" -v t="$total" -v r="$runs" -v p="$peak" \
    'BEGIN{printf "%-10s %8.1f ms %8d KiB\n", n, 1000*t/r, p}'
}
cd "$work"
measure bare "$OLDPWD/$build/bench/bench_startup_bare"
measure velmor "$OLDPWD/$build/bench/bench_startup_velmor"
