#!/usr/bin/env bash
# A long run (not part of CI): trevan headless and in a window (private Xvfb, scale 2) at
# 20 Hz side by side, resident memory printed every minute, every datagram counted.
#
#   scripts/soak.sh [minutes, default 60] [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-60}
build=${2:-build/release}
# The scratch folder ($work), the clean-up and the private X server of the window tests.
# shellcheck source=../tests/e2e/lib/xvfb.sh
source tests/e2e/lib/xvfb.sh
e2e_start_xvfb
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench_footprint" --trevan "$build/trevan" --soak "$minutes" --window
