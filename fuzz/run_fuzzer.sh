#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one libFuzzer target for a set time.
#   fuzz/run_fuzzer.sh TARGET SECONDS [libFuzzer options...]
# TARGET is the corpus name (jet for fuzz_jet_reader, jet-damage for fuzz_jet_damage). The fuzzer is built with
# clang into $FUZZ_BUILD_DIR (default build-fuzz). It starts from the committed
# seeds in fuzz/corpus/TARGET plus the seeds fuzz/seed_TARGET.sh makes at run
# time (and the dictionary fuzz/TARGET.dict when there is one), and keeps what it learns in fuzz/corpus-work/TARGET (not committed).
# Crashing inputs land in fuzz/corpus-work/TARGET-artifacts/; copy the ones
# that found a fault into fuzz/corpus/TARGET once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: fuzz/run_fuzzer.sh TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
name=$1
seconds=$2
shift 2
build=${FUZZ_BUILD_DIR:-build-fuzz}
case $name in
  jet) binary=fuzz_jet_reader ;;
  jet-damage) binary=fuzz_jet_damage ;;
  *) binary=fuzz_$name ;;
esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVELMOR_FUZZ=ON -DVELMOR_TESTS=OFF \
    -DVELMOR_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target "$binary"

work=fuzz/corpus-work/$name
seeds=fuzz/corpus-work/$name-seeds
artifacts=fuzz/corpus-work/$name-artifacts
mkdir -p "$work" "$seeds" "$artifacts"
if [ -x "fuzz/seed_$name.sh" ]; then
  "fuzz/seed_$name.sh" "$seeds"
fi
dict=()
if [ -f "fuzz/$name.dict" ]; then
  dict=(-dict="fuzz/$name.dict")
fi
exec "$build/fuzz/$binary" -max_total_time="$seconds" -artifact_prefix="$artifacts/" \
  "${dict[@]}" "$@" "$work" "fuzz/corpus/$name" "$seeds"
