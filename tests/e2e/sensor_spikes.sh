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
  [ -n "${KEEP:-}" ] || rm -rf "$work"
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

# A python condition on d, the latest whole datagram line (the monitor writes its output in
# blocks, so the file's last line is often cut short).
latest_is() {
  python3 - "$work/datagrams.jsonl" "$1" <<'PY'
import json, sys
for line in reversed(open(sys.argv[1]).read().splitlines()):
    try:
        d = json.loads(line)
    except ValueError:
        continue
    sys.exit(0 if eval(sys.argv[2]) else 1)
sys.exit(1)
PY
}
# Face up with the built-in calibration: tilt x 0.5, tilt y about 0.146.
face_up='abs(d["tilt_x"] - 0.5) < 0.01 and abs(d["tilt_y"] - 0.1465) < 0.01'
wait_until 20 latest_is "$face_up" || fail "no face-up datagrams: $(tail -n 2 "$work/datagrams.jsonl")"

count() {
  python3 - "$work/datagrams.jsonl" <<'PY'
import json, sys
for line in reversed(open(sys.argv[1]).read().splitlines()):
    try:
        print(json.loads(line)["count"]); break
    except ValueError:
        pass
PY
}
n=0
# Two spikes: the log tells at most four changes of state a minute.
for spike in 1e300 99999999999999999999; do
  n=$((n + 1))
  put x "$spike"
  dropped() { [ "$(grep -c "is not finite or beyond 16 g" "$work/trevan.log")" -ge "$n" ]; }
  wait_until 10 dropped || fail "the reading $spike was not dropped: $(tail -n 3 "$work/trevan.log")"
  put x 0
  recovered() { [ "$(grep -c "recovered" "$work/trevan.log")" -ge "$n" ]; }
  wait_until 10 recovered || fail "no recovery after $spike"
done
# Sixty samples (three seconds) after the last recovery, every datagram since the tilt first
# settled is face up: neither spike reached the filter. One that had would have pinned the
# tilt at 0 for good (1e300 is an infinity as a float) or for 160 samples (1e20).
target=$(( $(count) + 60 ))
more() { [ "$(count)" -ge "$target" ]; }
wait_until 20 more || fail "the datagrams stopped"
python3 - "$work/datagrams.jsonl" <<'PY' || fail "a spike reached the datagrams"
import json, sys
rows = []
for line in open(sys.argv[1]).read().splitlines():
    try:
        rows.append(json.loads(line))
    except ValueError:
        pass
face_up = lambda d: abs(d["tilt_x"] - 0.5) < 0.01 and abs(d["tilt_y"] - 0.1465) < 0.01
first = next(i for i, d in enumerate(rows) if face_up(d))
bad = [d for d in rows[first:] if not face_up(d)]
if bad:
    print("%d datagrams off face up, the first: %s" % (len(bad), bad[0]), file=sys.stderr)
    sys.exit(1)
PY
kill -0 "$app" || fail "the program ended"
kill -TERM "$app"
status=0; wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM gave status $status"
echo "sensor spikes: ok"
