# shellcheck shell=bash disable=SC2317  # the wait conditions are functions called through wait_until
# Sourced by every whole-program test script (lib/xvfb.sh adds the X server and the window).
#
# Gives it a scratch folder ($work), a clean-up that ends only the processes the script
# started (each one's pid goes into `pids`) and then runs the script's own clean-up steps
# (functions named in `cleanup_steps`), fail() that names what did not happen and shows the
# logs ($work/*.log), bounded waits (wait_until) in place of sleeps and counted loops, and
# free loopback ports.

# shellcheck disable=SC2034  # used by lib/xvfb.sh
e2e_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
pids=()
cleanup_steps=()
e2e_cleanup() {
  local p step
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  for step in "${cleanup_steps[@]}"; do "$step" || true; done
  rm -rf "$work"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  local f
  for f in "$work"/*.log; do [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }; done
  exit 1
}

require_tools() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"; done
}

# Microseconds on a steady enough clock (bash's own, no process started).
e2e_now_us() { local t=${EPOCHREALTIME//[!0-9]/}; echo "$((10#$t))"; }

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds (status 0), or
# returns 1 once SECONDS (a whole or decimal number) have passed.
wait_until() {
  local limit=$1
  shift
  local whole=${limit%.*} frac=0
  [[ $limit == *.* ]] && frac=${limit#*.}
  frac=$(printf '%-6s' "${frac:0:6}" | tr ' ' 0)
  local deadline=$(($(e2e_now_us) + 10#${whole:-0} * 1000000 + 10#$frac))
  while :; do
    "$@" && return 0
    [ "$(e2e_now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# A UDP port on the loopback that was free a moment ago.
free_udp_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The process has ended (a wait condition).
gone() { ! kill -0 "$1" 2>/dev/null; }
