#!/usr/bin/env bash
# Found without typing, through a real avahi-daemon kept inside namespaces of the test's own
# (lib/avahi_netns.sh): the monitor announces itself; a board (--headless --host auto) finds
# it and its datagrams arrive; the setup screen, in a window under Xvfb, lists it, and a
# click on it makes the datagrams arrive, with the host stored and remembered; and a monitor
# that goes disappears from what the app offers.
set -euo pipefail
build=${1:?build folder}
# shellcheck source=lib/avahi_netns.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/avahi_netns.sh"
avahi_netns_enter "$@"
# shellcheck source=lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
avahi_netns_up

port=56301
"$build/trevan-monitor" --json --port "$port" > "$work/datagrams.jsonl" 2> "$work/monitor.log" &
monitor=$!
pids+=("$monitor")
announced() { grep -q "announced on the network as 'Trevan on " "$work/monitor.log"; }
wait_until 20 announced || fail "the monitor did not announce itself"
name=$(sed -n "s/.*announced on the network as '\(.*\)' (_trevan._udp, port $port).*/\1/p" "$work/monitor.log")
[ -n "$name" ] || fail "the announcement does not name the service and port: $(cat "$work/monitor.log")"

# Datagrams from the app's address on the veth.
from_app() { # count
  [ -f "$work/datagrams.jsonl" ] &&
    [ "$(grep -c "\"from\":\"$netns_address:" "$work/datagrams.jsonl" || true)" -ge "$1" ]
}

# --- Board mode: --host auto. -------------------------------------------------------------
"$build/trevan" --headless --host auto --defaults "$work/board.json" --accelerometer constant:0,0,-1 \
  2> "$work/board.log" &
board=$!
pids+=("$board")
# The service resolves over IPv6 (link-local, with its interface) and IPv4; the routable
# IPv4 address is preferred as soon as it is known.
board_found() { grep -Eq "Host: (sending to|following) '$name' at $netns_address port $port" "$work/board.log"; }
wait_until 20 board_found || fail "the board did not pick the announced monitor"
wait_until 20 from_app 5 || fail "no datagrams from the board at the monitor"
kill -TERM "$board"
wait "$board" || fail "the board did not end cleanly"

# --- The setup screen, in a window. ---------------------------------------------------------
e2e_start_xvfb
: > "$work/datagrams.jsonl"
"$build/trevan" --scale 2 --defaults "$work/defaults.json" --accelerometer keyboard 2> "$work/trevan.log" &
app=$!
pids+=("$app")
e2e_find_window "$app"
# No host yet: the setup screen comes by itself and browses while it shows.
wait_until 20 setup_screen_shown || fail "the setup screen did not come at a first launch"
app_found() { grep -Eq "Discovery: (found|moved) '$name' at $netns_address port $port" "$work/trevan.log"; }
wait_until 20 app_found || fail "the setup screen did not find the monitor"
# Points: the Find button beside the address field; the first row of the list (its first
# section's header is 30 points, its rows 52).
find_button="268 120"; first_row="160 120"
click_and_settle $find_button
grab "$work/list.xwd" && xwd_tool png "$work/list.xwd" "$build/host-list-xvfb.png" || true
[ "$(wc -l < "$work/datagrams.jsonl")" -eq 0 ] || fail "datagrams were sent before a host was picked"
click_and_settle $first_row
wait_until 20 from_app 5 || fail "no datagrams at the monitor after picking it from the list"
grab "$work/picked.xwd" && xwd_tool png "$work/picked.xwd" "$build/host-picked-xvfb.png" || true

# The monitor goes: the app says so, and lists it no more.
kill -TERM "$monitor"
wait "$monitor" || true
app_lost() { grep -q "Discovery: '$name' is gone" "$work/trevan.log"; }
wait_until 20 app_lost || fail "the app did not notice that the monitor went"

kill -TERM "$app"
wait "$app" || fail "trevan did not end cleanly"
python3 - "$work/defaults.json" "$netns_address" "$port" "$name" << 'PY' || fail "the pick was not stored: $(cat "$work/defaults.json")"
import json, sys
d = json.load(open(sys.argv[1]))
assert d["hostAddress"] == sys.argv[2], d
assert d["hostPort"] == int(sys.argv[3]), d
assert d["recentHosts"][0] == {"address": sys.argv[2], "port": int(sys.argv[3]), "name": sys.argv[4]}, d
PY
echo "discovery: announced, found by the board and the setup screen, picked, and gone"
