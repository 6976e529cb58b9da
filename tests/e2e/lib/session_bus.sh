# shellcheck shell=bash disable=SC2317  # the wait conditions are functions called through wait_until
# Sourced after lib/xvfb.sh (for $work, `pids`, wait_until and fail): a private session bus
# and the stand-in session services that record what the program asks of them
# (tests/e2e/lib/SessionService.cpp, built as test-session-service). See session_service.md.
#
#   e2e_start_session_bus                 dbus-daemon --session of our own; exports
#                                         DBUS_SESSION_BUS_ADDRESS for what starts afterwards
#   e2e_start_session_service BUILD OFFER [--silent]
#                                         the services in OFFER (portal,gnome,screensaver),
#                                         recording into $session_calls
#   session_call_seen PREFIX              a recorded call starts with PREFIX
#   session_call_field PREFIX KEY         KEY's value (handle=, cookie=) in that call

session_calls="$work/session-calls"

e2e_start_session_bus() {
  require_tools dbus-daemon
  dbus-daemon --session --nofork --print-address=3 3> "$work/session-bus" > "$work/session-bus.log" 2>&1 &
  pids+=("$!")
  session_bus_written() { [ -s "$work/session-bus" ]; }
  wait_until 15 session_bus_written || fail "the private session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/session-bus")
  export DBUS_SESSION_BUS_ADDRESS
}

e2e_start_session_service() {
  local build=$1 offer=$2
  shift 2
  "$build/test-session-service" --record "$session_calls" --offer "$offer" "$@" > "$work/session-service.log" 2>&1 &
  pids+=("$!")
  wait_until 15 session_call_seen ready || fail "the session services did not start"
}

session_call_seen() { [ -f "$session_calls" ] && grep -q "^$1" "$session_calls"; }

session_call_field() {
  grep "^$1" "$session_calls" | head -n 1 | tr ' ' '\n' | sed -n "s/^$2=//p"
}
