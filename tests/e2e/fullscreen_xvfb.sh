#!/usr/bin/env bash
# --fullscreen where no window manager runs (a kiosk, a board with a screen), on a portrait
# X server: nobody carries out the request, so the window keeps the size it was created with,
# and the screen must be drawn for that size. Its picture is the one a plain window of the
# same scale shows.
set -euo pipefail
build=${1:?build folder}
# shellcheck source=lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
require_tools xwd
e2e_start_xvfb 720x1440x24

app=""
# run_app LOG OPTION...: the app with its settings and a steady tilt; sets `picture` to the
# window's picture under the status bar once it is at rest.
run_app() {
  local log=$1
  shift
  "$build/trevan" "$@" --defaults "$work/defaults.json" --accelerometer constant:0,0,-1 2> "$work/$log" &
  app=$!
  pids+=("$app")
  e2e_find_window "$app" 2
  wait_new_picture 10 none || fail "the window did not come to rest ($*)"
}
stop_app() {
  kill -TERM "$app"
  wait "$app" || fail "trevan exited with $? after SIGTERM"
}

printf '{"hostAddress": "localhost", "hostPort": 9}' > "$work/defaults.json"
run_app windowed.log --scale 2
windowed=$picture
stop_app

run_app fullscreen.log --fullscreen
read -r width height < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END {print w, h}')
[ "$width" -eq 640 ] && [ "$height" -eq 960 ] || fail "with no window manager the window became ${width}x$height"
[ "$picture" = "$windowed" ] || {
  grab "$work/fullscreen.xwd" && xwd_tool png "$work/fullscreen.xwd" "$build/fullscreen-no-wm.png"
  fail "the full-screen window is not drawn for its own size (picture in $build/fullscreen-no-wm.png)"
}
stop_app
echo "ok: --fullscreen without a window manager draws for the window's ${width}x$height"
