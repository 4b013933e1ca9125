#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts a private X server with openbox on it and a private session bus with
# the accessibility bus, then runs the window-manager tests against the given
# program.
#
# usage: under_openbox.sh VELMOR VELMOR_DB SAMPLE_MDB [unittest arguments]
# Exit status 77 (skipped) when a tool the tests need is missing.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Debian's Python, which has the accessibility and imaging modules.
python=/usr/bin/python3

for tool in Xvfb openbox xdotool xprop xwininfo xev stdbuf wmctrl xclip dbus-run-session "$python"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh --tests)"; exit 77; }
done
"$python" -c 'import pyatspi, PIL.ImageGrab' 2>/dev/null ||
  { echo "SKIP: python3-pyatspi or python3-pil is not installed (scripts/setup.sh --tests)"; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }

# shellcheck source=../../scripts/lib/private_xvfb.sh
. "$here/../../scripts/lib/private_xvfb.sh"
scratch=$(mktemp -d)
trap 'stop_private_xvfb; rm -rf "$scratch"' EXIT
start_private_xvfb "$scratch" 1280x1024x24 || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
start_openbox "$scratch" "$xvfb_display" || { echo "FAIL: openbox did not start" >&2; exit 1; }

export DISPLAY=$xvfb_display VELMOR_WM_PID=$wm_pid VELMOR_PROGRAM=$1 VELMOR_DB_TOOL=$2 VELMOR_SAMPLE_BOOK=$3
shift 3
# at-spi-bus-launcher starts the accessibility bus on the private session bus
# before the program asks for it.
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher=$!
  "$0" "$@"
  status=$?
  kill $launcher 2>/dev/null
  exit $status' "$python" "$here/test_window_manager.py" "$@" 2> >(grep -v '^dbus-daemon\[' >&2)
