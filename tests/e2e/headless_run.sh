#!/usr/bin/env bash
# The program without a window: datagrams from a constant device reach the monitor as
# tilt 0.5, 0.5 and touch 0.5, 0.5; the host and port given once are kept for the next run;
# SIGTERM ends it normally with the settings written.
set -euo pipefail
build=${1:?build folder}
trevan="$build/trevan"
monitor="$build/trevan-monitor"
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# The monitor announces itself through the system bus: an address where nothing listens keeps
# this test off the machine's own bus and network.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/trevan-test-system-bus
listening() { grep -q "listening on" "$1"; }

port=$(free_udp_port)
defaults="$work/defaults.json"
# 1. Twenty datagrams from the neutral orientation.
"$monitor" --json --count 20 --port "$port" > "$work/first.jsonl" 2> "$work/monitor1.log" &
mon=$!; pids+=("$mon")
wait_until 10 listening "$work/monitor1.log" || fail "the monitor did not start"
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
"$monitor" --json --count 3 --port "$port" > "$work/second.jsonl" 2> "$work/monitor2.log" &
mon=$!; pids+=("$mon")
wait_until 10 listening "$work/monitor2.log" || fail "the monitor did not start"
"$trevan" --headless --defaults "$defaults" --accelerometer constant:0,-0.7071,-0.7071 --samples 10 2>/dev/null \
  || fail "second run exited $?"
wait "$mon" || fail "monitor (second run) exited $?"
[ "$(wc -l < "$work/second.jsonl")" -eq 3 ] || fail "stored host and port were not used"

# 3. SIGTERM ends the run normally and writes the termination values. The run is ended
# once twenty datagrams (a second of samples) have reached the stored destination.
"$monitor" --json --count 20 --port "$port" > "$work/third.jsonl" 2> "$work/monitor3.log" &
mon=$!; pids+=("$mon")
wait_until 10 listening "$work/monitor3.log" || fail "the monitor did not start"
"$trevan" --headless --defaults "$defaults" --accelerometer constant:1,0,0 2>/dev/null &
app=$!; pids+=("$app")
wait_until 20 gone "$mon" || fail "no datagrams from the run to be ended"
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
# 5. A first launch without a window: the setup screen is brought up offscreen after half a
#    second and nothing breaks; the picture at the end is the setup screen, not the main one.
"$trevan" --headless --defaults "$work/fresh.json" --accelerometer constant:0,-0.7071,-0.7071 --samples 40 \
  --screenshot "$work/fresh.png" 2> "$work/fresh.log" || fail "first headless launch exited $?: $(cat "$work/fresh.log")"
"$trevan" --headless --defaults "$defaults" --accelerometer constant:0,-0.7071,-0.7071 --samples 40 \
  --screenshot "$work/known.png" 2>/dev/null || fail "headless launch with a host exited $?"
# The setup screen's bar has a blue Done button at its right end; the main screen has none.
blue_done() {
  python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
pos, idat, w = 8, b"", 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
        bpp = 4 if ctype == 6 else 3
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
raw, rows, prev, i = zlib.decompress(idat), [], bytearray(w * bpp), 0
for y in range(h):
    f, line = raw[i], bytearray(raw[i + 1:i + 1 + w * bpp]); i += 1 + w * bpp
    for x in range(len(line)):
        a = line[x - bpp] if x >= bpp else 0
        b, c = prev[x], prev[x - bpp] if x >= bpp else 0
        p = a + b - c
        pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)][f]
        line[x] = (line[x] + pred) & 0xFF
    rows.append(line); prev = line
scale = w / 320
blue = sum(1 for y in range(int(32 * scale), int(52 * scale)) for x in range(int(270 * scale), int(310 * scale))
           if rows[y][x * bpp + 2] > 200 and rows[y][x * bpp] < 150)
sys.exit(0 if blue > 10 else 1)
PY
}
[ -s "$work/fresh.png" ] && [ -s "$work/known.png" ] || fail "no screenshots"
blue_done "$work/fresh.png" || fail "the setup screen did not come at a first launch"
! blue_done "$work/known.png" || fail "the setup screen came although a host is stored"
# 6. A bad command line: the reason, a pointer to --help, status 2, nothing started.
status=0; "$trevan" --headless --port 0 > "$work/bad-line.out" 2> "$work/bad-line.log" || status=$?
[ "$status" -eq 2 ] || fail "a bad port gave status $status"
printf "trevan: invalid port '0' for --port: expected a number from 1 to 65535\nTry 'trevan --help' for more information.\n" \
  | cmp -s - "$work/bad-line.log" || fail "bad command line said: $(cat "$work/bad-line.log")"
[ ! -s "$work/bad-line.out" ] || fail "a bad command line printed: $(cat "$work/bad-line.out")"
echo "headless run: ok"
