#!/usr/bin/env bash
# The kill test at scale: the program killed at 1,000 random moments (or as many as given),
# the settings file checked after each. Builds the release configuration first.
#
#   scripts/kill-test.sh [CYCLES]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release
TREVAN_KILL_CYCLES=${1:-1000} exec bash tests/e2e/kill_cycles.sh build/release
