#!/usr/bin/env bash
# Prints every footprint figure in one go: trevan headless, in an X11 window (under a private
# Xvfb, scale 2) and in its native Wayland window (under phoc, the phone's compositor, on that
# Xvfb with the pixman renderer; left out where phoc cannot run) beside a bare C timerfd+sendto
# loop built here, 400 samples at 20 Hz, median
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
# The scratch folder ($work), the clean-up and the private X server of the window tests.
# shellcheck source=../tests/e2e/lib/xvfb.sh
source tests/e2e/lib/xvfb.sh
require_tools cc
[ -x "$build/trevan" ] && [ -x "$build/bench_footprint" ] || { echo "bench.sh: build $build first (scripts/build.sh release)" >&2; exit 1; }
cc -O2 -o "$work/bare_loop" bench/bare_loop.c
e2e_start_xvfb

# The phone's compositor, its socket in a runtime folder of our own.
wayland=()
if command -v phoc > /dev/null; then
  export XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 -p "$XDG_RUNTIME_DIR"
  printf '[output:X11-1]\nmode = 720x1440\n' > "$work/phoc.ini"
  WLR_BACKENDS=x11 WLR_RENDERER=pixman phoc -C "$work/phoc.ini" > "$work/phoc.log" 2>&1 &
  pids+=("$!")
  phoc_socket() { [ -S "$XDG_RUNTIME_DIR/wayland-0" ]; }
  if wait_until 20 phoc_socket; then
    export WAYLAND_DISPLAY=wayland-0
    wayland=(--wayland)
  else
    echo "bench.sh: phoc did not start; no Wayland figures" >&2
  fi
fi

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
echo
"$build/bench_footprint" --trevan "$build/trevan" --bare "$work/bare_loop" --samples 400 --runs 3 --window "${wayland[@]}"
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
