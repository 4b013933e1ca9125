#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Velmor and starts it from the build folder, beside the sample VELMOR.MDB.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh build
cd build
exec ./velmor
