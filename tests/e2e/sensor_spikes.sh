#!/usr/bin/env bash
# One absurd reading from the IIO sensor among good ones (a driver glitch: 1e300, a 20-digit
# count) is dropped like a failed read: the log says so, and as soon as the
# sensor reads well again the tilt that is sent follows it, instead of staying pinned at 0 or
# 1 for good (an infinity in the filter) or for seconds (a huge finite value).
set -euo pipefail
build=${1:?build folder}
trevan="$build/trevan"
monitor="$build/trevan-monitor"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.log; do echo "--- $f" >&2; tail -n 20 "$f" >&2; done; exit 1; }
wait_until() {
  local seconds=$1; shift
  for _ in $(seq $((seconds * 20))); do "$@" && return 0; sleep 0.05; done
  return 1
}

# A fake sensor: 1000 counts a standard gravity, face up. Each value is replaced whole
# (written beside, then renamed), as a driver's attribute never reads half-written.
dev="$work/iio/iio:device0"
mkdir -p "$dev"
echo 0.00980665 > "$dev/in_accel_scale"
put() { printf '%s\n' "$2" > "$dev/.in_accel_$1_raw" && mv "$dev/.in_accel_$1_raw" "$dev/in_accel_$1_raw"; }
put x 0; put y 0; put z 1000

port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$monitor" --json --port "$port" > "$work/datagrams.jsonl" 2> "$work/monitor.log" &
pids+=("$!")
wait_until 10 grep -q "listening on" "$work/monitor.log" || fail "the monitor did not start"
"$trevan" --headless --defaults "$work/defaults.json" --host localhost --port "$port" \
  --accelerometer "iio:$work/iio" 2> "$work/trevan.log" &
app=$!; pids+=("$app")

latest_is() { # a python condition on d, the latest datagram
  [ -s "$work/datagrams.jsonl" ] &&
    tail -n 1 "$work/datagrams.jsonl" | python3 -c "import json,sys; d=json.loads(sys.stdin.read()); sys.exit(0 if ($1) else 1)" 2>/dev/null
}
# Face up with the built-in calibration: tilt x 0.5, tilt y about 0.146.
face_up='abs(d["tilt_x"] - 0.5) < 0.01 and abs(d["tilt_y"] - 0.1465) < 0.01'
wait_until 20 latest_is "$face_up" || fail "no face-up datagrams: $(tail -n 1 "$work/datagrams.jsonl")"

count() { tail -n 1 "$work/datagrams.jsonl" | python3 -c 'import json,sys; print(json.loads(sys.stdin.read())["count"])'; }
n=0
for spike in 1e300 99999999999999999999 -1e300; do
  n=$((n + 1))
  put x "$spike"
  dropped() { [ "$(grep -c "is not finite or beyond 16 g" "$work/trevan.log")" -ge "$n" ]; }
  wait_until 10 dropped || fail "the reading $spike was not dropped: $(tail -n 3 "$work/trevan.log")"
  put x 0
  recovered() { [ "$(grep -c "recovered" "$work/trevan.log")" -ge "$n" ]; }
  wait_until 10 recovered || fail "no recovery after $spike"
  # From the recovery on, the filter settles within twenty samples (0.75^20 leaves 0.3 % of
  # a step); a spike that entered it would take 160 samples (1e20) or forever (1e300).
  since=$(count)
  wait_until 20 latest_is "$face_up" || fail "after $spike the tilt stays at $(tail -n 1 "$work/datagrams.jsonl")"
  [ $(( $(count) - since )) -le 40 ] || fail "after $spike the tilt took $(( $(count) - since )) samples to settle"
done
kill -0 "$app" || fail "the program ended"
kill -TERM "$app"
status=0; wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM gave status $status"
echo "sensor spikes: ok"
