# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by scripts that need an X server of their own.
#
# start_private_xvfb SCRATCH_DIR WIDTHxHEIGHTxDEPTH starts Xvfb on a display
# number it picks itself, sets xvfb_pid and xvfb_display (":N"), and returns
# non-zero (after printing Xvfb's log) when the server does not come up.
start_private_xvfb() {
  local scratch=$1 screen=$2
  exec 3>"$scratch/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
  done
  if [ ! -s "$scratch/display" ]; then
    cat "$scratch/xvfb.log" >&2
    return 1
  fi
  xvfb_display=:$(head -n1 "$scratch/display")
}

# start_openbox SCRATCH_DIR DISPLAY starts the openbox window manager on that
# display, sets wm_pid, and returns non-zero (after printing openbox's log)
# when it has not taken charge of the screen within ten seconds.
start_openbox() {
  local scratch=$1 display=$2
  DISPLAY=$display openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -display "$display" -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  cat "$scratch/openbox.log" >&2
  return 1
}

# stop_private_xvfb ends the window manager and the X server that the
# functions above started, if they did.
stop_private_xvfb() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  wm_pid= xvfb_pid=
}
