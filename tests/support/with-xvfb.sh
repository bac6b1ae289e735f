#!/usr/bin/env bash
# with-xvfb.sh PROGRAM [ARGS...]: runs PROGRAM on a private Xvfb display and
# stops the display afterwards. Xvfb picks a free display number itself
# (-displayfd), so tests running side by side never share a display or
# fight over keyboard focus.
set -u
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
stop() { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"; }
trap 'stop; exit 143' TERM INT
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$dir/display" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  cat "$dir/xvfb.log" >&2
  stop
  exit 1
fi
export DISPLAY=":$(head -n1 "$dir/display")"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
"$@"
rc=$?
stop
exit $rc
