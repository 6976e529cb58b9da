#!/usr/bin/env bash
# Installs what is missing, builds Trevan twice (release, and with the address and
# undefined-behaviour sanitizers) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# shellcheck source=scripts/env.sh
source scripts/env.sh

# The virtual joystick's device test needs /dev/uinput; load the module where we may (the
# test says why it is skipped otherwise).
if [ ! -e /dev/uinput ] && [ "$(id -u)" -eq 0 ] && command -v modprobe >/dev/null; then
  modprobe uinput 2>/dev/null || true
fi

jobs=$(nproc 2>/dev/null || echo 2)
status=0
for config in release asan; do
  echo "=== $config build ==="
  scripts/build.sh "$config"
  echo "=== $config tests ==="
  if ! ctest --test-dir "build/$config" --output-on-failure -j "$jobs"; then
    status=1
  fi
done
exit $status
