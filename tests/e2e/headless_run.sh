#!/usr/bin/env bash
# The program without a window: datagrams from a constant device reach the monitor as
# tilt 0.5, 0.5 and touch 0.5, 0.5; the host and port given once are kept for the next run;
# SIGTERM ends it normally with the settings written.
set -euo pipefail
build=${1:?build folder}
trevan="$build/trevan"
monitor="$build/trevan-monitor"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
defaults="$work/defaults.json"

# 1. Twenty datagrams from the neutral orientation.
"$monitor" --json --count 20 --port "$port" > "$work/first.jsonl" &
mon=$!; pids+=("$mon")
sleep 0.3
"$trevan" --headless --defaults "$defaults" --host localhost --port "$port" \
  --accelerometer constant:0,-0.7071,-0.7071 --samples 40 2> "$work/first.log" || fail "trevan exited $?"
wait "$mon" || fail "monitor exited $?"
[ "$(wc -l < "$work/first.jsonl")" -eq 20 ] || fail "expected 20 datagrams, got $(wc -l < "$work/first.jsonl")"
# Past the filter's start the four values are at their centre.
tail -n 1 "$work/first.jsonl" | python3 -c '
import json, sys
d = json.loads(sys.stdin.read())
for k in ("tilt_x", "tilt_y", "touch_x", "touch_y"):
    assert abs(d[k] - 0.5) < 0.002, (k, d)
assert d["raw"][2] == 32767 and d["raw"][3] == 32767, d
' || fail "values not centred: $(tail -n 1 "$work/first.jsonl")"
grep -q "Accelerometer: constant" "$work/first.log" || fail "the log does not name the source"

# 2. The next run, without --host and --port, sends to the stored host and port.
"$monitor" --json --count 3 --port "$port" > "$work/second.jsonl" &
mon=$!; pids+=("$mon")
sleep 0.3
"$trevan" --headless --defaults "$defaults" --accelerometer constant:0,-0.7071,-0.7071 --samples 10 2>/dev/null \
  || fail "second run exited $?"
wait "$mon" || fail "monitor (second run) exited $?"
[ "$(wc -l < "$work/second.jsonl")" -eq 3 ] || fail "stored host and port were not used"

# 3. SIGTERM ends the run normally and writes the termination values.
"$trevan" --headless --defaults "$defaults" --accelerometer constant:1,0,0 2>/dev/null &
app=$!; pids+=("$app")
sleep 1
kill -TERM "$app"
status=0; wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "SIGTERM gave exit status $status"
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["hostAddress"] == "localhost" and d["hostPort"] == int(sys.argv[2]), d
assert d["tilt_hold_x"] > 0.9, d
' "$defaults" "$port" || fail "settings after SIGTERM: $(cat "$defaults")"

# 4. A malformed replay file stops the program before start-up with FILE:LINE.
printf '0,0,-1\n0,0\n' > "$work/bad.csv"
status=0; "$trevan" --headless --defaults "$defaults" --accelerometer "replay:$work/bad.csv" 2> "$work/bad.log" || status=$?
[ "$status" -eq 2 ] || fail "malformed replay gave status $status"
grep -q "bad.csv:2:" "$work/bad.log" || fail "no FILE:LINE in: $(cat "$work/bad.log")"
echo "headless run: ok"
