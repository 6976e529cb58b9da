# shellcheck shell=bash disable=SC2034  # cmake_launcher is read by the scripts that source this one
# Sourced by build.sh, test.sh and fuzz.sh: the environment every build and every run of a
# sanitized program shares, in one place. A value the caller already set is kept.

trevan_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# The compiler cache, when installed, is shared between checkouts of the project: paths under
# the checkout's parent are hashed relative to it. `cmake_launcher` is what a configure adds.
cmake_launcher=()
if command -v ccache >/dev/null; then
  cmake_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$trevan_root")}
  export CCACHE_BASEDIR CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi

# The sanitizers (the asan build's tests, the fuzz targets): a fault ends the run at once
# with its stack; what the font and display libraries keep for the life of the process is
# not a leak of ours.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$trevan_root/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
