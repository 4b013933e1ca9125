#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The settings messages on a real desktop: the built program on a private X
# server with openbox, driven by real key presses.
#
# 1. The lock beside Velmor.ini is a folder, so no save can take it. Alt+F4 on
#    the main window: within a few seconds a message box titled "Velmor"
#    appears; Return closes it, the program ends, and Velmor.ini is byte for
#    byte what it was.
# 2. Velmor.ini is a folder, so it cannot be read. The message box comes up at
#    the start; after Return the main window is shown; Alt+F4 ends the
#    program without another message, and the folder is still there.
#
# usage: settings_messages.sh <build-dir>
# Exit status 77 (skipped) when Xvfb, openbox, xdotool or xprop is missing.
set -uo pipefail

# A desktop has a session bus. Without one every Qt program starts dbus-launch
# for its accessibility bridge and waits for it, which can hang on a busy
# machine; so the test brings a private one, as a session would.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null; then
  exec dbus-run-session -- "$0" "$@"
fi

build=$(cd "$1" && pwd)
arabic_caption="Velmor Words: From the Arabic"

fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$build/velmor" ] && [ -f "$build/VELMOR.MDB" ] || fail "$build/velmor or its book is not built"

scratch=$(mktemp -d)
# shellcheck source=../../scripts/lib/private_xvfb.sh
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/private_xvfb.sh"
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  stop_private_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT

start_private_xvfb "$scratch" 1280x1024x24 || fail "Xvfb did not start"
export DISPLAY=$xvfb_display
start_openbox "$scratch" "$DISPLAY" || fail "openbox did not start"

# Waits up to $1 tenths of a second for a visible window titled $2 whose
# window type is a dialog (message box) or not (anything else), as $3 says;
# prints its id.
wait_for_window() {
  local tenths=$1 title=$2 want=$3 id type
  for _ in $(seq "$tenths"); do
    for id in $(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null); do
      type=$(xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null)
      if [ "$want" = dialog ] && grep -q _NET_WM_WINDOW_TYPE_DIALOG <<<"$type"; then
        echo "$id"
        return 0
      fi
      if [ "$want" = main ] && ! grep -q _NET_WM_WINDOW_TYPE_DIALOG <<<"$type"; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}

# Presses key on window id the way a reader does: the window is activated
# through the window manager and the key goes through the X server. On a loaded
# machine the splash may still hold the focus, so the key waits (up to ten
# seconds) until the window is the active one.
press() {
  for _ in $(seq 50); do
    xdotool windowactivate --sync "$1" >/dev/null 2>&1
    sleep 0.2
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && break
  done
  xdotool key "$2"
}

# Waits up to $1 tenths of a second until the program shows no window without
# a title (the splash): start-up is over and the main window takes the keys.
wait_for_start_up() {
  for _ in $(seq "$1"); do
    local untitled=0 id
    for id in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
      [ -z "$(xdotool getwindowname "$id" 2>/dev/null)" ] && untitled=1
    done
    [ "$untitled" = 0 ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $1 tenths of a second for the program to end.
wait_for_end() {
  for _ in $(seq "$1"); do
    kill -0 "$program_pid" 2>/dev/null || { wait "$program_pid"; program_pid=; return 0; }
    sleep 0.1
  done
  return 1
}

start_program() {
  mkdir -p "$scratch/cwd-$1"
  cp "$build/VELMOR.MDB" "$scratch/cwd-$1/"
  (cd "$scratch/cwd-$1" && exec env XDG_CONFIG_HOME="$scratch/xdg-$1" QT_QPA_PLATFORM=xcb \
      "$build/velmor" >"$scratch/velmor-$1.log" 2>&1) &
  program_pid=$!
}

# --- 1. a save that cannot take its lock --------------------------------------
settings=$scratch/xdg-lock/Velmor
mkdir -p "$settings/Velmor.ini.lock"
printf '; my own note\n[Settings]\nFontSize=14\n' >"$settings/Velmor.ini"
cp "$settings/Velmor.ini" "$scratch/before.ini"
start_program lock
main=$(wait_for_window 200 "$arabic_caption" main) || fail "the main window did not appear"
wait_for_start_up 200 || fail "the splash did not go"
press "$main" alt+F4
box=$(wait_for_window 150 Velmor dialog) || fail "no message box after closing with a lock that cannot be taken"
press "$box" Return
wait_for_end 100 || fail "the program did not end after the message"
cmp -s "$settings/Velmor.ini" "$scratch/before.ini" || fail "Velmor.ini changed"
echo "a lock that cannot be taken: the message box titled 'Velmor' appears, Velmor.ini is as it was"

# --- 2. a settings file that cannot be read ----------------------------------
settings=$scratch/xdg-unreadable/Velmor
mkdir -p "$settings/Velmor.ini"
start_program unreadable
box=$(wait_for_window 200 Velmor dialog) || fail "no message box for a settings file that cannot be read"
press "$box" Return
main=$(wait_for_window 200 "$arabic_caption" main) || fail "the main window did not appear after the message"
wait_for_start_up 200 || fail "the splash did not go"
press "$main" alt+F4
wait_for_end 100 || fail "the program did not end"
[ -d "$settings/Velmor.ini" ] || fail "the folder in place of Velmor.ini is gone"
[ -z "$(ls -A "$settings/Velmor.ini")" ] || fail "something was written into the folder"
echo "a settings file that cannot be read: said at the start, left alone at the end"
echo "PASS"
