#!/usr/bin/env bash
# Ctrl-C while the name lookup of the OSC destination hangs ends the monitor at once, with
# status 0. The lookup goes to a name server of the test's own that never answers: inside a
# private network and mount namespace, /etc/resolv.conf names 127.0.0.1, where a silent
# socket takes the query (the resolver would wait 30 s, five times).
set -euo pipefail
build=${1:?build folder}
monitor=$(cd "$build" && pwd)/trevan-monitor
if [ "$(id -u)" != 0 ] || ! unshare --net --mount true 2>/dev/null; then
  echo "a private network namespace needs root here; skipped"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:5\n' >"$work/resolv.conf"
export MONITOR=$monitor WORK=$work

unshare --net --mount bash -euo pipefail -c '
fail() { echo "FAIL: $1" >&2; [ ! -s "$WORK/err" ] || sed "s/^/  monitor: /" "$WORK/err" >&2; exit 1; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local until=$(($(date +%s%N) + $1 * 1000000000)); shift
  until "$@"; do [ "$(date +%s%N)" -lt "$until" ] || return 1; sleep 0.01; done
}
ip link set lo up
mount --bind "$WORK/resolv.conf" /etc/resolv.conf
python3 - "$WORK" <<PY &
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
open(sys.argv[1] + "/ready", "w").close()
s.settimeout(60)
s.recvfrom(512)
open(sys.argv[1] + "/asked", "w").close()
try:
    while True:
        s.recvfrom(512)
except socket.timeout:
    pass
PY
dns=$!
trap "kill $dns 2>/dev/null || true" EXIT
wait_for 10 test -e "$WORK/ready" || fail "the silent name server did not start"

"$MONITOR" --osc nowhere.trevan-test:9000 2>"$WORK/err" >/dev/null &
pid=$!
wait_for 10 test -e "$WORK/asked" || fail "the monitor never asked the name server"
kill -INT "$pid"
start=$(date +%s%N)
wait_for 5 bash -c "! kill -0 $pid 2>/dev/null" || { kill -KILL "$pid"; fail "Ctrl-C did not end the lookup within 5 s"; }
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "status $status after Ctrl-C"
echo "ended $(( ($(date +%s%N) - start) / 1000000 )) ms after Ctrl-C, status 0"
'
