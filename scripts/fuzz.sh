#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and undefined-behaviour sanitizers) into
# build/fuzz and runs each for a set time, one after the other, from the seeds in
# fuzz/corpus/<target>/ and the corpus earlier runs grew in build/fuzz/corpus/<target>/.
#
#   scripts/fuzz.sh [--install] [SECONDS] [TARGET...]
#
# SECONDS per target (default 60); TARGETs by name (default: all of them). --install first
# installs clang and its fuzzer runtime from Debian (not part of the ordinary dependencies).
# A crash, a leak or a hang stops that target and leaves the input under
# build/fuzz/findings/<target>/; the script then ends with status 1 after the others ran.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--install" ]; then
  shift
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends clang-14 libclang-rt-14-dev
fi

seconds=${1:-60}
shift || true
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not '$seconds'" >&2; exit 2 ;; esac

# The targets are the ones fuzz/CMakeLists.txt declares.
mapfile -t all < <(sed -n 's/^trevan_fuzz(\([a-z_0-9]*\) .*/\1/p' fuzz/CMakeLists.txt)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

cxx=$(command -v clang++-14 || command -v clang++ || true)
if [ -z "$cxx" ]; then
  echo "fuzz.sh: clang++ is not installed; run scripts/fuzz.sh --install" >&2
  exit 1
fi
flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_COMPILER="$cxx" -DTREVAN_FUZZ=ON -DTREVAN_TESTS=OFF -DTREVAN_BENCH=OFF)
# shellcheck source=scripts/env.sh
source scripts/env.sh
flags+=("${cmake_launcher[@]}")
cmake -S . -B build/fuzz -G Ninja "${flags[@]}" >/dev/null
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
cmake --build build/fuzz -j "$(nproc 2>/dev/null || echo 2)" --target "${build_targets[@]}"

# Inputs beyond libFuzzer's default 4 kB where size itself is what a reader must survive.
max_len() {
  case "$1" in
    settings_file) echo 262144 ;;
    layout_file) echo 65536 ;;
    image) echo 65536 ;;
    *) echo 4096 ;;
  esac
}

status=0
for t in "${targets[@]}"; do
  seeds=fuzz/corpus/$t
  work=build/fuzz/corpus/$t
  findings=build/fuzz/findings/$t
  [ -d "$seeds" ] || { echo "fuzz.sh: no target '$t' (seeds in fuzz/corpus/)" >&2; exit 2; }
  mkdir -p "$work" "$findings"
  log=build/fuzz/$t.log
  echo "=== $t: ${seconds}s ==="
  # The HTML target also starts from the app's own help page and the web view's test pages.
  extra=()
  [ "$t" = html ] && extra=(resources/local-help tests/web/fixtures)
  if build/fuzz/fuzz_"$t" "$work" "$seeds" "${extra[@]}" -max_total_time="$seconds" -max_len="$(max_len "$t")" \
       -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1; then
    result=ok
  else
    result="FOUND (see $log and $findings/)"
    status=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  echo "$t: $result; $runs executions, corpus of $(ls "$work" | wc -l) inputs"
done
exit $status
