#!/usr/bin/env bash
# with-xvfb.sh [--size WxH | --dpi N] PROGRAM [ARGS...]: runs PROGRAM on a
# private Xvfb display and stops the display afterwards. Xvfb picks a free display number
# itself (-displayfd), so tests running side by side never share a display
# or fight over keyboard focus.
#
# --dpi N gives the screen N dots per inch (as a high-DPI panel has) and
# N/96 times the usual 1920x1200 pixels, so the same windows fit on it; Qt's
# scaling variables are unset, so the program's own set-up and the screen's
# DPI alone decide the scale factor. --size WxH gives a screen of W by H
# pixels instead of 1920x1200 (a laptop's, say).
set -u
screen=(-screen 0 1920x1200x24)
if [ "${1:-}" = --size ]; then
  screen=(-screen 0 "${2}x24")
  shift 2
fi
if [ "${1:-}" = --dpi ]; then
  screen=(-screen 0 "$((1920 * $2 / 96))x$((1200 * $2 / 96))x24" -dpi "$2")
  shift 2
  unset QT_AUTO_SCREEN_SCALE_FACTOR QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING QT_FONT_DPI
fi
dir=$(mktemp -d)
Xvfb -displayfd 3 "${screen[@]}" -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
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
