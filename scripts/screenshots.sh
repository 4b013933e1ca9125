#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Velmor and takes the pictures in docs/screenshots/: the main window,
# the options dialog (Ctrl+O), the all-headers window (Ctrl+H) and the About box
# (Alt+H, A). Each picture comes from a fresh start of the real program on a
# private X server (Xvfb), beside the sample VELMOR.MDB in build/, with settings
# in a temporary XDG_CONFIG_HOME.
#
# usage: scripts/screenshots.sh [build-folder]     (build/ by default)
#
# Needs xvfb, x11-utils and imagemagick; keys are sent with xdotool when it is
# installed, otherwise through the X test extension from Python.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=${1:-build}
out=$repo/docs/screenshots
arabic_caption="Velmor Words: From the Arabic"

for tool in Xvfb xwininfo import python3; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is not installed" >&2; exit 1; }
done

scripts/build.sh "$build"
[ -f "$build/VELMOR.MDB" ] || { echo "screenshots.sh: $build/VELMOR.MDB was not made" >&2; exit 1; }
mkdir -p "$out"

scratch=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# shellcheck source=lib/private_xvfb.sh
. "$repo/scripts/lib/private_xvfb.sh"
start_private_xvfb "$scratch" 1024x768x24 || exit 1
export DISPLAY=$xvfb_display

# Sends key chords ("ctrl+o", "alt+h", "a") to the window that has the focus,
# after giving the focus to window $1.
send_keys() {
  local window=$1
  shift
  if command -v xdotool >/dev/null; then
    xdotool windowfocus --sync "$window"
    for chord in "$@"; do
      xdotool key --clearmodifiers "$chord"
      sleep 0.5
    done
    return
  fi
  python3 - "$window" "$@" <<'EOF'
import ctypes, sys, time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

names = {"ctrl": "Control_L", "alt": "Alt_L", "shift": "Shift_L"}
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("screenshots.sh: cannot open the X display")
x11.XSetInputFocus(display, int(sys.argv[1], 0), 2, 0)  # RevertToParent, CurrentTime
x11.XSync(display, 0)
time.sleep(0.3)
for chord in sys.argv[2:]:
    codes = []
    for key in chord.split("+"):
        sym = x11.XStringToKeysym(names.get(key, key).encode())
        code = x11.XKeysymToKeycode(display, sym)
        if not code:
            sys.exit("screenshots.sh: no key code for " + key)
        codes.append(code)
    for code in codes:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
    for code in reversed(codes):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XFlush(display)
    time.sleep(0.5)
EOF
}

# The id of the window titled $1, waiting up to 15 seconds for it.
window_titled() {
  local id
  for _ in $(seq 150); do
    id=$(xwininfo -root -tree 2>/dev/null | grep -F "\"$1\": (" | awk '{print $1}' | head -n1)
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "screenshots.sh: no window titled \"$1\" appeared" >&2
  return 1
}

# shot <file> <title of the window to take> [key chords to open it...]
shot() {
  local file=$1 title=$2
  shift 2
  local config=$scratch/config-$file
  mkdir -p "$config"
  (cd "$build" && exec env XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=xcb ./velmor \
      >"$scratch/velmor.log" 2>&1) &
  program_pid=$!
  local main
  main=$(window_titled "$arabic_caption")
  if [ $# -gt 0 ]; then
    send_keys "$main" "$@"
  fi
  local window
  window=$(window_titled "$title")
  sleep 1  # let the window finish painting
  import -window "$window" "$out/$file.png"
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  echo "docs/screenshots/$file.png"
}

shot main-window "$arabic_caption"
shot options "Options" ctrl+o
shot all-headers "All Headers from the Velmor Words" ctrl+h
shot about "About..." alt+h a
