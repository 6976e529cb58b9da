#!/usr/bin/env bash
# Builds one configuration into build/<name>: release (the default) or asan (address and
# undefined-behaviour sanitizers, for the tests).
set -euo pipefail
cd "$(dirname "$0")/.."

config=${1:-release}
case "$config" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVAN_SANITIZE=OFF) ;;
  asan)    flags=(-DCMAKE_BUILD_TYPE=Debug -DTREVAN_SANITIZE=ON -DTREVAN_BENCH=OFF) ;;
  *) echo "build.sh: unknown configuration '$config' (release or asan)" >&2; exit 2 ;;
esac
# Warnings are errors, in both configurations; TREVAN_WERROR=0 in the environment makes them
# warnings again (a newer compiler with new warnings, say).
flags+=(-DTREVAN_WERROR="$([ "${TREVAN_WERROR:-1}" = 1 ] && echo ON || echo OFF)")

# shellcheck source=scripts/env.sh
source scripts/env.sh
flags+=("${cmake_launcher[@]}")

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "build/$config" -G Ninja "${flags[@]}" >/dev/null
cmake --build "build/$config" -j "$jobs"
