#!/usr/bin/env bash
# A first launch as a newcomer meets it, in a real window under Xvfb driven with xdotool and
# checked by the monitor: with no settings the setup screen comes by itself; an address and a
# port typed there and Done make the datagrams arrive; a restart keeps them and goes straight
# to the main screen; a calibration made with the keyboard tilt at a tilted "centre" makes
# that position send the middle of both axes, and the calibration's lines are in the log.
set -euo pipefail
build=${1:?build folder}
out_dir="$build"
# shellcheck source=lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
require_tools xwd
e2e_start_xvfb

port=$(free_udp_port)
"$build/trevan-monitor" --json --port "$port" > "$work/datagrams.jsonl" 2>/dev/null &
pids+=("$!")

app=""
start_app() { # log file name
  "$build/trevan" --scale 2 --defaults "$work/defaults.json" --accelerometer keyboard 2> "$work/$1" &
  app=$!
  pids+=("$app")
  e2e_find_window "$app"
  xdotool windowfocus "$wid" 2>/dev/null || true
}
stop_app() {
  kill -TERM "$app"
  local status=0
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "trevan exited with $status after SIGTERM"
}
lines() { [ -f "$work/datagrams.jsonl" ] && wc -l < "$work/datagrams.jsonl" || echo 0; }
last() { tail -n 1 "$work/datagrams.jsonl"; }
latest_is() { # python condition on d (the latest datagram), as seen after `from` lines
  [ "$(lines)" -gt "${2:-0}" ] &&
    last | python3 -c "import json,sys; d=json.loads(sys.stdin.read()); sys.exit(0 if ($1) else 1)" 2>/dev/null
}
wait_for() { wait_until 20 latest_is "$@"; }
# The tilt has stopped moving: the last six datagrams (0.3 s) agree, and the python condition
# on d (the latest) and s (the datagram the move started from) holds.
tilt_at_rest() {
  [ "$(lines)" -ge 6 ] && tail -n 6 "$work/datagrams.jsonl" | START="$start" python3 -c "
import json, os, sys
ds = [json.loads(l) for l in sys.stdin]
d, s = ds[-1], json.loads(os.environ['START'])
steady = all(abs(e['tilt_x'] - d['tilt_x']) < 0.002 and abs(e['tilt_y'] - d['tilt_y']) < 0.002 for e in ds)
sys.exit(0 if steady and ($1) else 1)" 2>/dev/null
}
# tilt_with KEY CONDITION: holds the arrow key until the tilt has come to rest where the
# condition holds: the simulated tilt moves for as long as the key is down until it stops at
# its limit, and the filter then settles on it.
start=""
tilt_with() {
  start=$(last)
  xdotool keydown --window "$wid" "$1"
  local ok=0
  wait_until 20 tilt_at_rest "$2" && ok=1
  xdotool keyup --window "$wid" "$1"
  [ "$ok" -eq 1 ] || fail "holding $1 did not bring the tilt to rest where $2: $(last)"
}
snapshot() {
  grab "$work/snapshot.xwd" && xwd_tool png "$work/snapshot.xwd" "$out_dir/$1" || true
}

# Points of the screens (320 × 480, status bar 20, navigation bar 20..64).
ip_field="160 120"; done_button="292 42"; calibrate_button="242 290"; empty_spot="30 454"
info_button="294 460"; pad="160 180"

# --- First launch: nothing stored, no host. -------------------------------------------
start_app trevan-1.log
# The setup screen comes by itself: its address field takes the typing.
wait_until 20 setup_screen_shown || fail "the setup screen did not come at a first launch"
click_and_settle $ip_field
[ "$(lines)" -eq 0 ] || fail "datagrams were sent before any host was entered"
before=$(window_digest)
xdotool type --delay 30 "127.0.0.1"
xdotool key Tab
xdotool type --delay 30 "$port"
xdotool key Return
wait_new_picture 10 "$before" || fail "the typing did not show on the setup screen"
snapshot first-launch-xvfb.png
click $done_button
wait_for 'd["count"] > 5' || fail "no datagrams at the port typed on the setup screen"
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["hostAddress"] == "127.0.0.1", d
assert d["hostPort"] == int(sys.argv[2]), d
' "$work/defaults.json" "$port" || fail "address and port not stored: $(cat "$work/defaults.json")"
stop_app

# --- Restart: the host is kept, and the main screen is what the user meets. -----------
start_app trevan-2.log
seen=$(lines)
wait_for 'd["count"] > 5' "$seen" || fail "no datagrams after the restart"
seen=$(lines)
read -r x0 y0 < <(at $pad)
read -r x1 y1 < <(at 200 150)
xdotool mousemove "$x0" "$y0" mousedown 1 mousemove "$x1" "$y1" mouseup 1
wait_for 'd["touch_x"] > 0.6' "$seen" || fail "the main screen's pad did not answer: the setup screen came again? $(last)"

# --- Calibration with the keyboard tilt. ----------------------------------------------
click_and_settle $info_button
click_and_settle $calibrate_button
# The "centre": rolled all the way to the right (the simulated tilt stops at its limit).
tilt_with Right 'd["tilt_x"] > s["tilt_x"] + 0.1'
click_and_settle $empty_spot # touch and lift: the centre vector
tilt_with Up 'abs(d["tilt_y"] - s["tilt_y"]) > 0.05' # forward, all the way
click_and_settle $empty_spot # the forward vector
snapshot calibration-xvfb.png
click_and_settle $done_button # calibrate and go back to the setup screen
click_and_settle $done_button # and back to the main screen
grep -q "Calibration has been set:" "$work/trevan-2.log" || fail "no calibration lines in the log"
for line in "Center vector: <" "Forward vector: <" "Forward vector rotated: <" "Rotation 1 angle: " "Rotation 2 angle: "; do
  grep -q "$line" "$work/trevan-2.log" || fail "calibration line '$line' missing"
done
# Forward now sends tilt y 0 and x 0.5...
seen=$(lines)
wait_for 'abs(d["tilt_x"] - 0.5) < 0.01 and d["tilt_y"] < 0.01' "$seen" || fail "forward is not full forward: $(last)"
# ...and the tilted centre, reached again (level, then all the way right), the middle.
xdotool key --window "$wid" space
tilt_with Right 'abs(d["tilt_x"] - 0.5) < 0.05 and abs(d["tilt_y"] - 0.5) < 0.05'
seen=$(lines)
wait_for 'abs(d["tilt_x"] - 0.5) < 0.01 and abs(d["tilt_y"] - 0.5) < 0.01' "$seen" ||
  fail "the calibrated centre does not send 0.5, 0.5: $(last)"
stop_app
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert len(d["tiltTransformMatrix"]) == 9, d
' "$work/defaults.json" || fail "calibration not stored"
echo "first launch under Xvfb: ok"
