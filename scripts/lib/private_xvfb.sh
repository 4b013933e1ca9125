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
