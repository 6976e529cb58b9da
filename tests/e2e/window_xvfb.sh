#!/usr/bin/env bash
# The program in a real window under Xvfb, driven with xdotool like a user with a mouse and
# a keyboard, checked by the monitor: a drag on the pad changes the touch values, the arrow
# keys tilt the simulated device, and the hold button freezes the tilt that is sent.
set -euo pipefail
build=${1:?build folder}
out_dir="$build"
# shellcheck source=lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
e2e_start_xvfb

port=$(free_udp_port)
"$build/trevan-monitor" --json --port "$port" > "$work/datagrams.jsonl" 2>/dev/null &
pids+=("$!")
# A home of its own, to see what the program leaves there.
mkdir -p "$work/home"
HOME=$work/home "$build/trevan" --scale 2 --defaults "$work/defaults.json" --host localhost --port "$port" \
  --accelerometer keyboard 2> "$work/trevan.log" &
app=$!
pids+=("$app")
e2e_find_window "$app"
# No session bus here: none is started for the window either (D-Bus's X11 autolaunch would
# leave a daemon behind and note its address under ~/.dbus).
[ ! -e "$work/home/.dbus" ] || fail "a session bus was autolaunched: $(find "$work/home/.dbus")"

last() { tail -n 1 "$work/datagrams.jsonl"; }
field() { last | python3 -c "import json,sys; print(json.loads(sys.stdin.read())['$1'])"; }
count() { if [ -s "$work/datagrams.jsonl" ]; then field count; else echo 0; fi; }
# Waits until N more datagrams have arrived: what was done before has had that long to act.
after_datagrams() {
  local target=$(( $(count) + $1 ))
  wait_for "d[\"count\"] >= $target"
}
latest_is() { # python condition on d, the latest datagram
  [ -s "$work/datagrams.jsonl" ] &&
    last | python3 -c "import json,sys; d=json.loads(sys.stdin.read()); sys.exit(0 if ($1) else 1)" 2>/dev/null
}
wait_for() { wait_until 20 latest_is "$1"; }

wait_for 'd["count"] > 10' || fail "no datagrams from the window app"
wait_for 'abs(d["touch_x"] - 0.5) < 0.01 and abs(d["tilt_x"] - 0.5) < 0.01' || fail "not centred at start: $(last)"

# Drag on the pad: right and up by 60 points.
read -r x0 y0 < <(at 160 180)
read -r x1 y1 < <(at 190 160)
read -r x2 y2 < <(at 220 140)
xdotool mousemove "$x0" "$y0" mousedown 1 mousemove "$x1" "$y1" mousemove "$x2" "$y2" mouseup 1
wait_for 'd["touch_x"] > 0.65 and d["touch_y"] > 0.6' || fail "drag did not reach the datagrams: $(last)"

# Tilt right with the keyboard: tilt x grows.
xdotool windowfocus "$wid" 2>/dev/null || true
xdotool keydown --window "$wid" Right
tilted=0; wait_for 'd["tilt_x"] > 0.6' && tilted=1
xdotool keyup --window "$wid" Right
[ "$tilted" -eq 1 ] || fail "the arrow key did not tilt: $(last)"

# Hold (one press: auto-hold, which holds at once), then tilt back: the sent tilt stays.
read -r hx hy < <(at 230 364)
xdotool mousemove "$hx" "$hy" click 1
after_datagrams 10 || fail "datagrams stopped after the hold button"
held=$(field tilt_x)
xdotool key --window "$wid" space
after_datagrams 20 || fail "datagrams stopped after the space key"
now=$(field tilt_x)
python3 -c "import sys; sys.exit(0 if abs($now - $held) < 0.02 else 1)" || fail "held tilt moved from $held to $now"

grab "$work/screen.xwd" && xwd_tool png "$work/screen.xwd" "$out_dir/window-xvfb.png" || true

kill -TERM "$app"
status=0; wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "trevan exited with $status after SIGTERM"
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["auto_hold"] is True and d["tilt_hold"] is True, d
assert d["touch_x"] > 0.65, d
' "$work/defaults.json" || fail "settings not kept: $(cat "$work/defaults.json")"
echo "window under Xvfb: ok"
