#!/usr/bin/env bash
# Prints every footprint figure in one go: trevan headless and in a window (under a private
# Xvfb, scale 2) beside a bare C timerfd+sendto loop built here, 400 samples at 20 Hz, median
# of three runs, kernel receive timestamps; then the sample pipeline's cost and the time of a
# full main-screen redraw at 2x (Google Benchmark). Run it when the machine is quiet: the
# load average is printed first. With --all, every other program under bench/ runs after
# (the latency harness, the drawing benchmarks).
#
#   scripts/bench.sh [--all]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
scripts/build.sh release >/dev/null
work=$(mktemp -d)
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

for tool in cc Xvfb; do command -v "$tool" >/dev/null || { echo "bench.sh: $tool is not installed" >&2; exit 1; }; done
[ -x "$build/trevan" ] && [ -x "$build/bench_footprint" ] || { echo "bench.sh: build $build first (scripts/build.sh release)" >&2; exit 1; }
cc -O2 -o "$work/bare_loop" bench/bare_loop.c

Xvfb -displayfd 3 -screen 0 1024x1100x24 -nolisten tcp 3> "$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "bench.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo
"$build/bench_footprint" --trevan "$build/trevan" --bare "$work/bare_loop" --samples 400 --runs 3 --window
echo
"$build/bench_core_pipeline" --benchmark_filter='BM_Pipeline' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median|^BM_' || true
"$build/bench_drawing" --benchmark_filter='BM_FullRedrawMainScreen/2' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E '_median' || true

if [ "${1:-}" = --all ]; then
  for b in "$build"/bench_*; do
    [ -x "$b" ] && [ "$(basename "$b")" != bench_footprint ] || continue
    echo "=== $(basename "$b") ==="
    "$b"
  done
fi
