#!/usr/bin/env bash
# A long run (not part of CI): trevan headless and in a window (private Xvfb, scale 2) at
# 20 Hz side by side, resident memory printed every minute, every datagram counted.
#
#   scripts/soak.sh [minutes, default 60] [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
build=${2:-build/release}
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1024x1100x24 -nolisten tcp 3> "$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "soak.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench_footprint" --trevan "$build/trevan" --soak "$minutes" --window
