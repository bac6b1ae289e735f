#!/usr/bin/env bash
# screenshots.sh: retakes the README's pictures of every window into docs/.
#
# Builds the program into build-shots/ with the maker's site on loopback
# (zorva.localhost, which the web engine resolves to 127.0.0.1), serves the
# stand-in pages of docs/site/ there with Python's http.server, starts the
# program on a private Xvfb display (tests/support/with-xvfb.sh), opens each
# window with xdotool clicks on the hub's buttons and grabs it with
# ImageMagick's import. Nothing leaves the machine.
#
# Usage: scripts/screenshots.sh            (installs the missing packages first)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
. scripts/deps.sh

if [ "${ZORVA_SHOTS_ON_XVFB:-}" != 1 ]; then
  ensure_packages "${BUILD_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}"
  port=${ZORVA_SHOTS_PORT:-8947}
  cmake -S . -B build-shots -G Ninja -DZORVA_SITE_HOST="zorva.localhost:$port" \
        -DZORVA_BUILD_TESTS=OFF -DZORVA_BUILD_BENCH=OFF >/dev/null
  cmake --build build-shots -j "$(jobs_count)"
  ZORVA_SHOTS_ON_XVFB=1 ZORVA_SHOTS_PORT=$port exec tests/support/with-xvfb.sh "$0"
fi

# From here on: on the private display.
port=$ZORVA_SHOTS_PORT
work=$(mktemp -d)
pids=()
finish() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

/usr/bin/python3 -m http.server --bind 127.0.0.1 --directory docs/site "$port" >"$work/site.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done

# A scratch home, so the web engine's profile starts empty and is thrown away.
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_DATA_HOME=$work/home/.local/share "$top/build-shots/src/app/zorva-hq" >"$work/hub.log" 2>&1 &
hub_pid=$!
pids+=("$hub_pid")

# window TITLE-REGEX: the id of the newest visible window with that title.
window() {
  local id
  id=$(timeout 60 xdotool search --sync --onlyvisible --name "$1" | tail -n1) || {
    echo "screenshots: no window '$1'" >&2
    cat "$work/hub.log" >&2
    exit 1
  }
  echo "$id"
}

# shot ID NAME: grabs the window into docs/NAME.png, without metadata.
shot() {
  import -window "$1" -strip "png:$work/$2.png"
  convert "$work/$2.png" -strip -define png:compression-level=9 "docs/$2.png"
  echo "docs/$2.png"
}

hub=$(window '^Zorva HQ$')
# Let the home panel load and paint its page.
sleep 3
shot "$hub" hub

# open BUTTON-NUMBER: raises the hub over the windows opened so far and
# clicks its button (each 250 wide and 100 high, from the top of the column).
open() {
  xdotool windowraise "$hub"
  xdotool mousemove --window "$hub" 125 $(( $1 * 100 - 50 )) click 1
}

open 1
notebook=$(window ' - Zorva Notebook$')
xdotool windowfocus --sync "$notebook"
# xdotool types a line feed as nothing, so each line ends with a Return key;
# the text comes on standard input, as a line may start with "-".
for line in "Shopping list for Saturday:" "- bread and butter" "- three lemons" \
            "- stamps for the letters to Ambrel" "" "Call the garage before noon."; do
  [ -n "$line" ] && printf '%s' "$line" | xdotool type --delay 5 --window "$notebook" --file -
  xdotool key --window "$notebook" Return
done
sleep 0.5
shot "$notebook" notebook

open 2
pathwick=$(window ' - Zorva Pathwick$')
sleep 3
shot "$pathwick" pathwick

open 3
shot "$(window '^Zorva - Mail Client$')" mail

open 4
shot "$(window '^Zorva HQ - Patches$')" patches

open 5
shot "$(window '^Zorva HQ - Credits$')" credits
