#!/usr/bin/env bash
# with-openbox.sh [--panel HEIGHT] PROGRAM [ARGS...]: runs PROGRAM under the
# openbox window manager on the display in $DISPLAY (one of with-xvfb.sh),
# with a panel of HEIGHT pixels along the bottom of the screen
# (strutpanel.py) when asked, and stops both afterwards. openbox places a
# window exactly where it asks to be, so what a window asks for is what the
# user sees. PROGRAM starts once openbox manages the screen and the work
# area (_NET_WORKAREA on the root window) leaves the panel out; each wait
# is bounded.
set -u
panel=0
if [ "${1:-}" = --panel ]; then
  panel=$2
  shift 2
fi
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
pids=()
stop() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$dir"
}
trap 'stop; exit 143' TERM INT
fail() {
  echo "with-openbox: $1" >&2
  cat "$dir"/*.log >&2 2>/dev/null
  stop
  exit 1
}
# Wait up to 10 s for a command to succeed.
wait_for() {
  local _
  for _ in $(seq 1 200); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
workarea() { xprop -root -notype _NET_WORKAREA 2>/dev/null | sed -n 's/^_NET_WORKAREA = //p' | cut -d, -f1-4 | tr -d ' '; }
screen_size() { xdpyinfo 2>/dev/null | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) pixels.*/\1 \2/p' | head -n1; }

# The user's own openbox settings stay out of it.
HOME=$dir XDG_CONFIG_HOME=$dir/config openbox --sm-disable >"$dir/openbox.log" 2>&1 &
pids+=($!)
managed() { test -n "$(workarea)"; }
wait_for managed || fail "openbox did not take the screen"
read -r width height < <(screen_size)
[ -n "${width:-}" ] || fail "xdpyinfo did not give the screen's size"
if [ "$panel" -gt 0 ]; then
  /usr/bin/python3 "$here/strutpanel.py" "$panel" >"$dir/panel.log" 2>&1 &
  pids+=($!)
fi
panel_out() { test "$(workarea)" = "0,0,$width,$((height - panel))"; }
wait_for panel_out ||
  fail "the work area is $(workarea), not 0,0,$width,$((height - panel))"
"$@"
rc=$?
stop
exit $rc
