#!/usr/bin/env bash
# Start-up to the first page drawn, as a whole process, beside a bare Qt window
# with a text box started the same way, in one run (offscreen platform).
# Usage: bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-30}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build/VELMOR.MDB" "$work/"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} XDG_CONFIG_HOME="$work/config"
cd "$work"

measure() {  # name binary: mean and best wall time, largest peak RSS over $runs runs
  local name=$1 bin=$2 total=0 best=999999 peak=0
  for _ in $(seq "$runs"); do
    local start end ms rss
    start=$(date +%s%N)
    /usr/bin/time -o "$work/rss" -f '%M' "$bin" >/dev/null 2>&1
    rss=$(tail -n1 "$work/rss")
    end=$(date +%s%N)
    ms=$(( (end - start) / 1000 ))
    total=$(( total + ms ))
    [ "$ms" -lt "$best" ] && best=$ms
    [ "$rss" -gt "$peak" ] && peak=$rss
  done
  echo "$name $(( total / runs )) $best $peak"
}

bare=$(measure bare "$build/bench/bench_startup_bare")
velmor=$(measure velmor "$build/bench/bench_startup_velmor")
printf '%s\n%s\n' "$bare" "$velmor" | awk '
  { name[NR] = $1; mean[NR] = $2 / 1000; best[NR] = $3 / 1000; peak[NR] = $4 }
  END {
    printf "%-8s %10s %10s %12s\n", "", "mean ms", "best ms", "peak KiB"
    for (i = 1; i <= 2; i++) printf "%-8s %10.1f %10.1f %12d\n", name[i], mean[i], best[i], peak[i]
    printf "ratio    time %.2f, peak memory %.2f\n", mean[2] / mean[1], peak[2] / peak[1]
  }'
