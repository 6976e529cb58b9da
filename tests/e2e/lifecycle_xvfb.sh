#!/usr/bin/env bash
# Every way the program is told to end saves the settings first. In a window under Xvfb,
# after the hold button is pressed: SIGHUP (the terminal that started it closed) ends the
# run like SIGTERM, status 0; the X server going away ends it through the same termination,
# status 1 with a message that says why. Both times the hold mode is in the settings file.
set -euo pipefail
build=${1:?build folder}
# shellcheck source=lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"

port=$(free_udp_port)
hold_saved() {
  python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["tilt_hold"] is True and d["auto_hold"] is True, d
' "$1"
}

# The hold button's band of the window: it changes only when the button does.
press_hold() {
  local before hx hy
  before=$(window_digest 344 40)
  read -r hx hy < <(at 230 364)
  xdotool mousemove "$hx" "$hy" click 1
  wait_new_picture 10 "$before" 344 40 || fail "the hold button did not react"
}

# 1. SIGHUP.
e2e_start_xvfb
xvfb_pid=${pids[-1]}
"$build/trevan" --scale 2 --defaults "$work/hup.json" --host localhost --port "$port" \
  --accelerometer keyboard 2> "$work/hup.log" &
app=$!
pids+=("$app")
e2e_find_window "$app"
press_hold
kill -HUP "$app"
status=0; wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "SIGHUP gave status $status"
hold_saved "$work/hup.json" || fail "the hold mode was not saved at SIGHUP: $(cat "$work/hup.json" 2>&1)"

# 2. The X server goes away.
kill "$xvfb_pid"; wait "$xvfb_pid" 2>/dev/null || true
e2e_start_xvfb
xvfb_pid=${pids[-1]}
"$build/trevan" --scale 2 --defaults "$work/x.json" --host localhost --port "$port" \
  --accelerometer keyboard 2> "$work/x.log" &
app=$!
pids+=("$app")
e2e_find_window "$app"
press_hold
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
ended() { ! kill -0 "$app" 2>/dev/null; }
wait_until 20 ended || fail "the program went on without its display"
status=0; wait "$app" || status=$?
[ "$status" -eq 1 ] || fail "a lost display gave status $status"
grep -q "The display connection was lost" "$work/x.log" || fail "no message about the lost display: $(cat "$work/x.log")"
hold_saved "$work/x.json" || fail "the hold mode was not saved when the display went away: $(cat "$work/x.json" 2>&1)"
echo "lifecycle under Xvfb: ok"
