#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Velmor and runs every test: the Qt Test suites through ctest, then the
# same suites again under AddressSanitizer and UndefinedBehaviorSanitizer, and
# again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# A real print queue for the end-to-end printing test (it skips without one).
scripts/cups-pdf-queue.sh || echo "test.sh: no CUPS PDF queue; the end-to-end print test will skip" >&2

scripts/build.sh build
ctest --test-dir build --output-on-failure --parallel "$jobs"

if [ "${VELMOR_SKIP_SANITIZERS:-0}" != 1 ]; then
  scripts/build.sh build-asan -DVELMOR_SANITIZE=ON -DVELMOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs"

  # ThreadSanitizer (gcc's: clang's cannot link the print module here). Qt and
  # the libraries under it are not built with it: tests/tsan.supp says which,
  # and why. The tools the build itself runs come from the normal build, as
  # Qt's thread pool in them is not instrumented. Tests that start programs
  # of their own fork a process that has threads. Xlib, under Qt's X11
  # platform, frees its display's lock while holding it as the program ends.
  scripts/build.sh build-tsan -DVELMOR_TSAN=ON -DVELMOR_BENCH=OFF -DVELMOR_TOOLS_FROM="$PWD/build"
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp:die_after_fork=0:report_destroy_locked=0" \
    ctest --test-dir build-tsan --output-on-failure --parallel "$jobs"
fi
