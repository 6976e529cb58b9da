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
# run_app LOG OPTION...: the app with its settings and a steady tilt, its window shown.
run_app() {
  local log=$1
  shift
  "$build/trevan" "$@" --defaults "$work/defaults.json" --accelerometer constant:0,0,-1 2> "$work/$log" &
  app=$!
  pids+=("$app")
  e2e_find_window "$app" 2
}
stop_app() {
  kill -TERM "$app"
  wait "$app" || fail "trevan exited with $? after SIGTERM"
}

printf '{"hostAddress": "localhost", "hostPort": 9}' > "$work/defaults.json"
run_app windowed.log --scale 2
# The tilt view settles on the steady reading: its picture once nothing has moved for 1.5 s.
wait_still 1.5 20 || fail "the plain window did not settle"
windowed=$picture
stop_app

run_app fullscreen.log --fullscreen
read -r width height < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH=/{w=$2} /^HEIGHT=/{h=$2} END {print w, h}')
[ "$width" -eq 640 ] && [ "$height" -eq 960 ] || fail "with no window manager the window became ${width}x$height"
# Once it has settled too, it shows what the plain window showed.
same_as_windowed() { picture=$(window_digest) && [ "$picture" = "$windowed" ]; }
wait_until 20 same_as_windowed || {
  grab "$work/fullscreen.xwd" && xwd_tool png "$work/fullscreen.xwd" "$build/fullscreen-no-wm.png"
  fail "the full-screen window is not drawn for its own size (picture in $build/fullscreen-no-wm.png)"
}
stop_app
echo "ok: --fullscreen without a window manager draws for the window's ${width}x$height"
