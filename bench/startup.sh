#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up as the reader waits for it: each program is started as a whole
# process on a private X server (Xvfb) with a window manager (openbox), and
# timed by bench_first_paint from just before it starts to the first drawing
# into its main window that the X server reports (Damage extension), the same
# way for every program. Three programs, run in turn in every round (the order
# rotates from round to round):
#   bare    bench_startup_bare, a QMainWindow with a QPlainTextEdit holding a
#           paragraph, built with the same flags;
#   sample  velmor on the sample book;
#   big     velmor on a book of 100 000 passages of about 330 characters,
#           written with velmor-db at the start of the bench.
# Prints the median wall time and peak resident set (VmHWM at the first
# paint) of each, the median of the per-round ratios sample/bare and
# big/sample, the big book's peak memory against its file size, and the
# instructions to the first paint counted by callgrind (one run each).
#   bench/startup.sh [BUILD_DIR] [ROUNDS]        (build/ and 30 rounds by default)
# Needs xvfb, openbox, x11-utils and valgrind (scripts/setup.sh --tests installs them);
# VELMOR_BENCH_CALLGRIND=0 leaves the instruction counts out.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$(cd "${1:-build}" && pwd)
rounds=${2:-30}
big_rows=100000

for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "startup.sh: $tool is not installed" >&2; exit 1; }
done
cmake --build "$build" --target velmor bench_startup_bare bench_first_paint velmor-db >/dev/null
probe=$build/bench/bench_first_paint
[ -x "$probe" ] || { echo "startup.sh: no bench_first_paint (is libxcb-damage0-dev installed?)" >&2; exit 1; }

work=$(mktemp -d)
# shellcheck source=../scripts/lib/private_xvfb.sh
. "$repo/scripts/lib/private_xvfb.sh"
dbus_pid=
cleanup() {
  [ -n "$dbus_pid" ] && kill "$dbus_pid" 2>/dev/null
  stop_private_xvfb || true
  rm -rf "$work"
}
trap cleanup EXIT

# The two books, each alone in the directory the program starts in.
mkdir -p "$work/sample" "$work/big" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
cp "$build/VELMOR.MDB" "$work/sample/VELMOR.MDB"
# shellcheck source=big_book.sh
. bench/big_book.sh
write_big_book "$work/big.txt" "$big_rows"
"$build/tools/velmor-db" build "$work/big.txt" "$work/big/VELMOR.MDB" --jet4 >/dev/null
rm "$work/big.txt"
big_bytes=$(stat -c %s "$work/big/VELMOR.MDB")

start_private_xvfb "$work" 1024x768x24 || exit 1
export DISPLAY=$xvfb_display
start_openbox "$work" "$DISPLAY" || { echo "startup.sh: openbox did not start" >&2; exit 1; }

# Settings are never saved (the programs are ended by a signal), so every
# run of Velmor starts from the default settings.
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
# A session bus, as a desktop has: without one every Qt program would start
# dbus-launch for its accessibility bridge and wait for it.
if command -v dbus-daemon >/dev/null; then
  read -r DBUS_SESSION_BUS_ADDRESS dbus_pid < <(dbus-daemon --session --fork --print-address=1 \
    --print-pid=1 | paste -sd' ')
  export DBUS_SESSION_BUS_ADDRESS
fi

names=(bare sample big)
dirs=("$work/sample" "$work/sample" "$work/big")
programs=("$build/bench/bench_startup_bare" "$build/velmor" "$build/velmor")

run() {  # index [wrapper...]: prints "milliseconds peak-KiB cpu-milliseconds"
  local i=$1 attempt
  shift
  # A run the probe cannot time (it saw the main window too late) is run again.
  for attempt in 1 2 3; do
    (cd "${dirs[$i]}" && "$probe" --timeout 300 -- "$@" "${programs[$i]}" 2>>"$work/programs.log") &&
      return 0
  done
  return 1
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
for i in 0 1 2; do run "$i" >/dev/null; done # warm the file cache

: >"$work/times"
for r in $(seq "$rounds"); do
  result=()
  for k in 0 1 2; do
    i=$(((r + k) % 3))
    result[$i]=$(run "$i") || { echo "startup.sh: ${names[$i]} failed" >&2; cat "$work/programs.log" >&2; exit 1; }
  done
  echo "$r ${result[0]} ${result[1]} ${result[2]}" >>"$work/times"  # round, then ms KiB cpu-ms each
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_median() { awk -v c="$1" '{ print $c }' "$work/times" | median; }

bare_ms=$(column_median 2)
bare_kib=$(column_median 3)
bare_cpu=$(column_median 4)
sample_ms=$(column_median 5)
sample_kib=$(column_median 6)
sample_cpu=$(column_median 7)
big_ms=$(column_median 8)
big_kib=$(column_median 9)
big_cpu=$(column_median 10)
time_ratio=$(awk '{ print $5 / $2 }' "$work/times" | median)
cpu_ratio=$(awk '{ print $7 / $4 }' "$work/times" | median)
big_ratio=$(awk '{ print $8 / $5 }' "$work/times" | median)

printf '\n%d rounds; wall time from the start of the process to the first paint of its main window\n' "$rounds"
printf '%-34s %10s %14s %12s\n' "" "median ms" "peak RSS KiB" "main CPU ms"
printf '%-34s %10.1f %14d %12.1f\n' "bare QMainWindow + QPlainTextEdit" "$bare_ms" "$bare_kib" "$bare_cpu"
printf '%-34s %10.1f %14d %12.1f\n' "velmor, sample book" "$sample_ms" "$sample_kib" "$sample_cpu"
printf '%-34s %10.1f %14d %12.1f\n' "velmor, $big_rows passages" "$big_ms" "$big_kib" "$big_cpu"
printf 'sample / bare:   time %.2f, CPU time %.2f (medians of per-round ratios), peak memory %.2f\n' \
  "$time_ratio" "$cpu_ratio" "$(awk -v a="$sample_kib" -v b="$bare_kib" 'BEGIN { print a / b }')"
printf 'big / sample:    time %.2f (median of per-round ratios)\n' "$big_ratio"
printf 'big book:        file %d bytes; peak RSS %.2f times the file, %.2f net of the sample start-up\n' \
  "$big_bytes" "$(awk -v k="$big_kib" -v b="$big_bytes" 'BEGIN { print k * 1024 / b }')" \
  "$(awk -v k="$big_kib" -v s="$sample_kib" -v b="$big_bytes" 'BEGIN { print (k - s) * 1024 / b }')"

if [ "${VELMOR_BENCH_CALLGRIND:-1}" != 0 ] && command -v valgrind >/dev/null; then
  printf '\ninstructions to the first paint (callgrind)\n'
  for i in 0 1 2; do
    out=$work/callgrind.${names[$i]}
    run "$i" valgrind --tool=callgrind --callgrind-out-file="$out" >/dev/null
    count=$(awk '/^summary:/ { print $2 }' "$out")
    eval "ir_${names[$i]}=$count"
    printf '%-34s %12.1f M\n' "${names[$i]}" "$(awk -v c="$count" 'BEGIN { print c / 1e6 }')"
  done
  printf 'sample / bare:   instructions %.2f\n' "$(awk -v a="$ir_sample" -v b="$ir_bare" 'BEGIN { print a / b }')"
fi
