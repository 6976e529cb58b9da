#!/usr/bin/env bash
# The screen kept on through the desktop session: with the window up, the program asks the
# session bus (here a private one with the portal's Inhibit alone) to keep the screen on, and
# gives it back at the end of the run, ended by SIGTERM or by itself. Without a session bus it
# says so in one line and runs as before.
set -euo pipefail
build=${1:?build folder}
# shellcheck source=lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
# shellcheck source=lib/session_bus.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/session_bus.sh"
e2e_start_xvfb
e2e_start_session_bus
e2e_start_session_service "$build" portal

port=$(free_udp_port)
run() { # run LOG ARGS...: the program in a window, in the background ($app)
  local log=$1
  shift
  "$build/trevan" --scale 1 --defaults "$work/defaults.json" --host 127.0.0.1 --port "$port" \
    --accelerometer keyboard "$@" 2> "$work/$log" &
  app=$!
  pids+=("$app")
}
calls() { grep -c "^$1" "$session_calls" || true; }
closed() { [ "$(calls "portal Close")" -ge "$1" ]; }

# 1. Asked while the main screen shows; released when SIGTERM ends the run.
run trevan-term.log
e2e_find_window "$app" 1
wait_until 10 session_call_seen "portal Inhibit flags=8" || fail "no idle inhibit on the session bus: $(cat "$session_calls")"
[ "$(calls "portal Close")" -eq 0 ] || fail "released while running: $(cat "$session_calls")"
handle=$(session_call_field "portal Inhibit" handle)
kill -TERM "$app"
status=0; wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "trevan exited with $status after SIGTERM"
wait_until 10 closed 1 || fail "not released at SIGTERM: $(cat "$session_calls")"
[ "$(session_call_field "portal Close" handle)" = "$handle" ] || fail "a request other than $handle was closed"
grep -q "Screen kept on through org.freedesktop.portal.Inhibit" "$work/trevan-term.log" || fail "the log does not say how the screen is kept on"

# 2. A run that ends by itself (after 30 samples) releases it as well.
run trevan-samples.log --samples 30
status=0; wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "trevan exited with $status"
[ "$(calls "portal Inhibit")" -eq 2 ] || fail "the second run did not ask: $(cat "$session_calls")"
wait_until 10 closed 2 || fail "not released at the end of the run: $(cat "$session_calls")"

# 3. No session bus: one line says so, and the run goes on to its end.
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-such-bus" run trevan-nobus.log --samples 30
status=0; wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "trevan without a session bus exited with $status"
[ "$(grep -c "Screen kept on" "$work/trevan-nobus.log")" -eq 1 ] || fail "not one line about the missing bus: $(cat "$work/trevan-nobus.log")"
grep -q "no session bus" "$work/trevan-nobus.log" || fail "the line does not name the missing bus"
echo "screen kept on through the session bus: ok"
