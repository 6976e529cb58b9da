#!/usr/bin/env bash
# The help screen given the heaviest page it accepts, in the real program under Xvfb, while the
# monitor counts the datagrams: a page near the size cap (3.7 MB, most of it in attribute values
# the parser still reads, thousands of elements and a style sheet to match; about 0.6 s of the
# worker's processor time, inside the 2-second limit) with four pictures
# of nearly 16 MB of pixels each (the page's 64 MB in all) is parsed, laid out and decoded
# beside the control loop. The page shows as served, its pictures in place, and from the tap on
# Help until well after, the datagrams keep their 20 Hz: hardly any two are further apart than
# three intervals (150 ms), none by half a second; the parse, the layout and the decoding never
# hold the loop (bench_hostile_pages measures the loop's longest pass meanwhile).
set -euo pipefail
build=${1:?build folder}
# shellcheck source=lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
require_tools xwd
e2e_start_xvfb

# The site: the page and its pictures (2000 × 2000, one colour each, a few kB as PNG files).
# A sanitizer build works several times slower: its page is a quarter of the size, so that its
# work too stays inside the limit (and would still hold a loop that did it for far too long).
rows=3600
grep -q '^TREVAN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2> /dev/null && rows=900
mkdir -p "$work/site"
python3 - "$work/site" "$rows" <<'PY'
import struct, sys, zlib
site, count = sys.argv[1], int(sys.argv[2])
def png(path, w, h, rgb):
    row = b"\0" + bytes(rgb) * w
    data = zlib.compress(row * h, 9)
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", data) + chunk(b"IEND", b""))
for i in range(4):
    png(f"{site}/p{i}.png", 2000, 2000, (0xc0, 0x39, 0x2b))
head = ('<!DOCTYPE html><html><head><title>Heavy help</title><style>'
        'body { background-color: #2a6f3b; color: #ffffff; margin: 0 }'
        ' .row { padding: 2px 8px } .row span { color: #f1c40f } div p.row em { font-style: italic }'
        '</style></head><body>')
pictures = "".join(f'<img src="p{i}.png" width="300" height="40">' for i in range(4))
rows = []
filler = "x" * 1000
for i in range(count):
    rows.append(f'<p class="row" data-filler="{filler}">Row {i} <span>of</span> the heavy page</p>')
page = head + pictures + "".join(rows) + "</body></html>"
assert len(page) < 4 * 1024 * 1024 - 4096, len(page)
assert len(page) > count * 1000, len(page)
open(f"{site}/help.html", "w").write(page)
PY

# A loopback web server for the site, on a port of its own.
python3 -c '
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
handler.log_message = lambda *a: None
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()' "$work/site" > "$work/http.port" &
pids+=("$!")
wait_until 10 test -s "$work/http.port" || fail "the web server did not start"
export TREVAN_HELP_URL="http://127.0.0.1:$(cat "$work/http.port")/help.html"

# Every datagram the monitor prints, stamped with the time it was read.
port=$(free_udp_port)
"$build/trevan-monitor" --json --port "$port" 2> /dev/null |
  python3 -u -c '
import sys, time
for line in sys.stdin:
    print(f"{time.monotonic():.6f}", flush=True)' > "$work/stamps" &
pids+=("$!")
"$build/trevan" --scale 2 --defaults "$work/defaults.json" --host 127.0.0.1 --port "$port" \
  --accelerometer keyboard 2> "$work/trevan.log" &
app=$!
pids+=("$app")
e2e_find_window "$app"

stamps() { wc -l < "$work/stamps"; }

wait_until 20 test -s "$work/stamps" || fail "no datagrams from the app"
wait_new_picture 20 none || fail "the main screen did not come to rest"
read -r ix iy < <(python3 -c '
import json, sys
def find(view):
    if view.get("buttonType") == "InfoLight":
        return view
    for sub in view.get("subviews", []):
        found = find(sub)
        if found:
            return found
x, y, w, h = find(json.load(open(sys.argv[1])))["frame"]
print(x + w / 2, 20 + y + h / 2)' "$(dirname "${BASH_SOURCE[0]}")/../../resources/layouts/MainView.json") ||
  fail "no info button in the main screen's layout"
main=$picture
click "$ix" "$iy"
wait_new_picture 10 "$main" || fail "the info button did not open the setup screen"

read -r hx hy < <(left_bar_button) || fail "no Help button on the setup screen's bar"
from=$(stamps)
click "$hx" "$hy"

# The page as served (its green, its first picture's red at the top left), not the copy that
# comes with the app.
# The pixels are read only when the picture has changed: reading them costs more than a look at
# its digest, and this machine has the page to work on meanwhile.
red=0
checked=""
page_shown() {
  local now
  now=$(window_digest) || return 1
  [ "$now" != "$checked" ] || return 1
  checked=$now
  [ "$(pixel_at 6 300)" = 2a6f3b ] && red=$(count_in 0 64 150 20 c0392b) && [ "$red" -gt 1000 ]
}
if ! wait_until 30 page_shown; then
  grab "$work/heavy.xwd" && xwd_tool png "$work/heavy.xwd" "$build/help-heavy-xvfb.png" || true
  fail "the heavy page did not show with its pictures ($(pixel_at 6 300), $red red pixels; picture in $build)"
fi
grep -q "could not be loaded" "$work/trevan.log" && fail "the heavy page gave way to the local copy"
# A second of datagrams more, after the page is in place.
until_count=$(($(stamps) + 20))
enough() { [ "$(stamps)" -ge "$until_count" ]; }
wait_until 10 enough || fail "the datagrams stopped after the page showed"
grab "$work/heavy.xwd"
xwd_tool png "$work/heavy.xwd" "$build/help-heavy-xvfb.png" || true

python3 - "$work/stamps" "$from" <<'PY' || fail "the datagrams did not keep their rate while the page loaded"
import sys
stamps = [float(l) for l in open(sys.argv[1]).read().split()][int(sys.argv[2]):]
gaps = [b - a for a, b in zip(stamps, stamps[1:])]
# Three intervals is a late datagram. A machine shared with other work makes a few (at most one
# interval in forty is allowed); the page on the loop made one gap as long as its whole parse and
# layout (more than half a second of processor time for this page), and more for its pictures.
long = [g for g in gaps if g > 0.150]
print(f"{len(stamps)} datagrams over {stamps[-1] - stamps[0]:.2f} s, longest gap {max(gaps) * 1000:.0f} ms, "
      f"{len(long)} longer than 150 ms")
sys.exit(1 if len(long) > len(gaps) / 40 or max(gaps) > 0.5 else 0)
PY

kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "trevan exited with $status after SIGTERM"
echo "heavy help page under Xvfb: ok"
