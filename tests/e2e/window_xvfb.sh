#!/usr/bin/env bash
# The program in a real window under Xvfb, driven with xdotool like a user with a mouse and
# a keyboard, checked by the monitor: a drag on the pad changes the touch values, the arrow
# keys tilt the simulated device, and the hold button freezes the tilt that is sent.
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
fail() { echo "FAIL: $*" >&2; [ -f "$work/trevan.log" ] && cat "$work/trevan.log" >&2; exit 1; }

for tool in Xvfb xdotool python3; do command -v "$tool" >/dev/null || fail "$tool is not installed"; done

# A private X server; it picks a free display number itself and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1024x1100x24 -nolisten tcp 3> "$work/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(head -n 1 "$work/display")"
export DISPLAY=$display
# Xvfb has no GPU: SDL's own software renderer, rather than a software OpenGL driver that
# costs more and keeps memory the leak checker would report.
export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0

port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$build/trevan-monitor" --json --port "$port" > "$work/datagrams.jsonl" 2>/dev/null &
pids+=($!)
"$build/trevan" --scale 2 --defaults "$work/defaults.json" --host localhost --port "$port" \
  --accelerometer keyboard 2> "$work/trevan.log" &
app=$!
pids+=($app)

wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --pid "$app" --name Trevan 2>/dev/null | head -n 1 || true)
  [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no Trevan window appeared"
# The window is placed once it is mapped at its full size (320 points at scale 2 and more).
for _ in $(seq 100); do
  ww=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null | awk -F= '/^WIDTH=/{print $2}')
  [ "${ww:-0}" -ge 640 ] && break
  sleep 0.1
done
[ "${ww:-0}" -ge 640 ] || fail "the window was not mapped at its size (width ${ww:-none})"
read -r wx wy < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^X=/{x=$2} /^Y=/{y=$2} END{print x, y}')
read -r ww < <(xdotool getwindowgeometry --shell "$wid" | awk -F= '/^WIDTH=/{print $2}')
scale=$(python3 -c "print($ww / 320)")
# Screen point (x, y) to root-window pixels.
at() { python3 -c "print(int($wx + $1 * $scale), int($wy + $2 * $scale))"; }

last() { tail -n 1 "$work/datagrams.jsonl"; }
field() { last | python3 -c "import json,sys; print(json.loads(sys.stdin.read())['$1'])"; }
count() { if [ -s "$work/datagrams.jsonl" ]; then field count; else echo 0; fi; }
# Waits until N more datagrams have arrived: what was done before has had that long to act.
after_datagrams() {
  local target=$(( $(count) + $1 ))
  wait_for "d[\"count\"] >= $target"
}
wait_for() { # python condition on d, timeout
  for _ in $(seq 60); do
    if [ -s "$work/datagrams.jsonl" ] && last | python3 -c "import json,sys; d=json.loads(sys.stdin.read()); sys.exit(0 if ($1) else 1)" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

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

xwd -root -silent -display "$display" > "$work/screen.xwd" 2>/dev/null && command -v convert >/dev/null \
  && convert "xwd:$work/screen.xwd" "$out_dir/window-xvfb.png" 2>/dev/null || true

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
