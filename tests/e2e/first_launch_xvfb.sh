#!/usr/bin/env bash
# A first launch as a newcomer meets it, in a real window under Xvfb driven with xdotool and
# checked by the monitor: with no settings the setup screen comes by itself; an address and a
# port typed there and Done make the datagrams arrive; a restart keeps them and goes straight
# to the main screen; a calibration made with the keyboard tilt at a tilted "centre" makes
# that position send the middle of both axes, and the calibration's lines are in the log.
set -euo pipefail
build=${1:?build folder}
out_dir="$build"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/trevan*.log; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

for tool in Xvfb xdotool python3; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done

Xvfb -displayfd 3 -screen 0 1024x1100x24 -nolisten tcp 3> "$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(head -n 1 "$work/display")"
export DISPLAY=$display
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0

port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/trevan-monitor" --json --port "$port" > "$work/datagrams.jsonl" 2>/dev/null &
pids+=($!)

app=""
wid=""
wx=0 wy=0 scale=2
start_app() { # log file name
  "$build/trevan" --scale 2 --defaults "$work/defaults.json" --accelerometer keyboard 2> "$work/$1" &
  app=$!
  pids+=($app)
  wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --pid "$app" --name Trevan 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no Trevan window appeared"
  sleep 1
  read -r wx wy < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
  read -r ww < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH=/{print $2}')
  scale=$(python3 -c "print($ww / 320)")
  xdotool windowfocus "$wid" 2>/dev/null || true
}
stop_app() {
  kill -TERM "$app"
  local status=0
  wait "$app" || status=$?
  [ "$status" -eq 0 ] || fail "trevan exited with $status after SIGTERM"
}
# Screen point (x, y) to root-window pixels.
at() { python3 -c "print(int($wx + $1 * $scale), int($wy + $2 * $scale))"; }
click() { local x y; read -r x y < <(at "$1" "$2"); xdotool mousemove "$x" "$y" click 1; sleep 0.4; }
hold_key() { xdotool keydown --window "$wid" "$1"; sleep "$2"; xdotool keyup --window "$wid" "$1"; sleep 0.2; }
lines() { [ -f "$work/datagrams.jsonl" ] && wc -l < "$work/datagrams.jsonl" || echo 0; }
last() { tail -n 1 "$work/datagrams.jsonl"; }
wait_for() { # python condition on d (the latest datagram), as seen after `from` lines
  local from=${2:-0}
  for _ in $(seq 80); do
    if [ "$(lines)" -gt "$from" ] && last | python3 -c "import json,sys; d=json.loads(sys.stdin.read()); sys.exit(0 if ($1) else 1)" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
snapshot() {
  command -v xwd >/dev/null && command -v convert >/dev/null || return 0
  xwd -root -silent -display "$display" > "$work/screen.xwd" 2>/dev/null &&
    convert "xwd:$work/screen.xwd" "$out_dir/$1" 2>/dev/null || true
}

# Points of the screens (320 × 480, status bar 20, navigation bar 20..64).
ip_field="160 120"; done_button="292 42"; calibrate_button="242 290"; empty_spot="30 454"
info_button="294 460"; pad="160 180"

# --- First launch: nothing stored, no host. -------------------------------------------
start_app trevan-1.log
sleep 1.5
[ "$(lines)" -eq 0 ] || fail "datagrams were sent before any host was entered"
# The setup screen is up by itself: its address field takes the typing.
click $ip_field
xdotool type --delay 30 "127.0.0.1"
xdotool key Tab
xdotool type --delay 30 "$port"
xdotool key Return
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
: > "$work/datagrams.jsonl.before"
start_app trevan-2.log
seen=$(lines)
wait_for 'd["count"] > 5' "$seen" || fail "no datagrams after the restart"
seen=$(lines)
read -r x0 y0 < <(at $pad)
read -r x1 y1 < <(at 200 150)
xdotool mousemove "$x0" "$y0" mousedown 1 mousemove "$x1" "$y1" mouseup 1
wait_for 'd["touch_x"] > 0.6' "$seen" || fail "the main screen's pad did not answer: the setup screen came again? $(last)"

# --- Calibration with the keyboard tilt. ----------------------------------------------
click $info_button
sleep 1.2
click $calibrate_button
sleep 1.0
# The "centre": rolled all the way to the right (the simulated tilt stops at its limit).
hold_key Right 1.3
sleep 2 # the filter settles on the new position
click $empty_spot # touch and lift: the centre vector
hold_key Up 1.3 # forward, all the way
sleep 2
click $empty_spot # the forward vector
snapshot calibration-xvfb.png
click $done_button # calibrate and go back to the setup screen
sleep 1.0
click $done_button # and back to the main screen
sleep 1.0
grep -q "Calibration has been set:" "$work/trevan-2.log" || fail "no calibration lines in the log"
for line in "Center vector: <" "Forward vector: <" "Forward vector rotated: <" "Rotation 1 angle: " "Rotation 2 angle: "; do
  grep -q "$line" "$work/trevan-2.log" || fail "calibration line '$line' missing"
done
# Forward now sends tilt y 0 and x 0.5...
seen=$(lines)
wait_for 'abs(d["tilt_x"] - 0.5) < 0.01 and d["tilt_y"] < 0.01' "$seen" || fail "forward is not full forward: $(last)"
# ...and the tilted centre, reached again (level, then all the way right), the middle.
xdotool key --window "$wid" space
sleep 0.3
hold_key Right 1.3
sleep 2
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
