#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark: the pipeline's cost per
# sample, the latency harness (clock period error, sample-to-wire latency, CPU and memory
# of a headless run) and the drawing benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
for b in build/release/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b") ==="
  "$b"
done
