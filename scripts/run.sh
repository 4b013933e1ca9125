#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Velmor and starts it from the build folder, beside the sample VELMOR.MDB.
# The folder is configured as scripts/build.sh configures it, so the tests
# later build into the same folder; only the program, its printing module and
# the sample book are built here, which starts it in less than half the time.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/CMakeCache.txt ] || cmake -S . -B build -G Ninja >/dev/null
cmake --build build --parallel "$(nproc)" --target velmor velmor_sample_book
cd build
exec ./velmor
