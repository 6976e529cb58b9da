#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark: the pipeline's cost per
# sample, the drawing benchmarks, and the latency harness (clock period error,
# sample-to-wire and touch-to-datagram latency, CPU and peak memory of a headless and of a
# windowed run). Without a display the windowed run happens under a private Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
for b in build/release/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b") ==="
  if [ "$(basename "$b")" = bench_latency ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    xvfb-run -a -s "-screen 0 1024x1100x24" "$b"
  else
    "$b"
  fi
done
