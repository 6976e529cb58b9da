#!/usr/bin/env bash
# The include check (cmake/check_layers.py) over a small house of its own: a clean tree is
# accepted, and each kind of offence, put into that tree alone, is rejected with its message
# and nothing else.
set -euo pipefail
checker="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/cmake/check_layers.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The house: base at the bottom; top above it, allowed the sdl headers; an app that may use
# one header of top as an edge; base has a header no other layer may include and a source
# outside its folder (lib/Extra.cpp).
table() {
  cat <<EOF
[guarded]
sdl=^SDL|^SDL2/
json=^nlohmann/
[layers]
base|lib/base|lib/Extra|||json|Private.h
top|lib/top||base||sdl|
app|app||top|lib/edge/Edge.h||
edge|lib/edge||app|||
EOF
}

# A clean tree in $1.
clean_tree() {
  local t=$1
  mkdir -p "$t"/lib/base "$t"/lib/top "$t"/lib/edge "$t"/app
  printf '#pragma once\n#include <string>\n#include <nlohmann/json_fwd.hpp>\n' > "$t/lib/base/Base.h"
  printf '#include "lib/base/Base.h"\n#include "lib/base/Private.h"\n#include <nlohmann/json.hpp>\n' \
    > "$t/lib/base/Base.cpp"
  printf '#pragma once\n' > "$t/lib/base/Private.h"
  printf '#include "lib/base/Base.h"\n' > "$t/lib/Extra.cpp"
  printf '#pragma once\n#include "lib/base/Base.h"\n#include <SDL.h>\n#include <vector>\n' > "$t/lib/top/Top.h"
  printf '#include "lib/top/Top.h"\n' > "$t/lib/top/Top.inl"
  printf '#pragma once\n#include "app/App.h"\n' > "$t/lib/edge/Edge.h"
  printf '#pragma once\n#include "lib/top/Top.h"\n#include "lib/edge/Edge.h"\n' > "$t/app/App.h"
  # The program on top may include anything.
  printf '#include "lib/edge/Edge.h"\n#include <SDL.h>\n' > "$t/app/main.cpp"
  table > "$t/layers.txt"
}

# run TREE: the checker's status and messages ($status, $out).
run() {
  status=0
  out=$(python3 "$checker" "$1/layers.txt" "$1" 2>&1) || status=$?
}

clean_tree "$work/clean"
run "$work/clean"
[ "$status" -eq 0 ] || fail "the clean tree was rejected: $out"

# expect NAME FILE LINE MESSAGE: the clean tree with LINE added to FILE (created when new) is
# rejected, naming FILE and the message, with one offence only.
expect() {
  local name=$1 file=$2 line=$3 message=$4 t="$work/$1"
  clean_tree "$t"
  mkdir -p "$(dirname "$t/$file")"
  printf '%s\n' "$line" >> "$t/$file"
  run "$t"
  if [ "$status" -ne 1 ]; then
    fail "$name: accepted (status $status): $out"
  elif ! grep -qF -- "$file:" <<< "$out" || ! grep -qF -- "$message" <<< "$out"; then
    fail "$name: not rejected with '$file: ... $message': $out"
  elif [ "$(grep -c "" <<< "$out")" -ne 2 ]; then
    fail "$name: more than the one offence: $out"
  fi
}

expect "upward include" lib/base/Base.cpp '#include "lib/top/Top.h"' \
  "includes \"lib/top/Top.h\" of layer 'top', which layer 'base' (lib/base) may not use"
expect "header of no layer" lib/top/Top.h '#include "lib/nowhere/Thing.h"' \
  "includes \"lib/nowhere/Thing.h\", which belongs to no layer"
expect "internal header" lib/top/Top.h '#include "lib/base/Private.h"' \
  "includes \"lib/base/Private.h\", which is internal to layer 'base'"
expect "outside header not declared" lib/base/Base.cpp '#include <SDL2/SDL.h>' \
  "includes <SDL2/SDL.h>, which layer 'base' (lib/base) may not use"
expect "json parser in a header" lib/base/Base.h '#include <nlohmann/json.hpp>' \
  "includes <nlohmann/json.hpp> in a header"
expect "own header in angle brackets" lib/top/Top.h '#include <lib/base/Base.h>' \
  "includes <lib/base/Base.h>, a header of this project: write it as \"lib/base/Base.h\""
# An include that points up cannot hide behind angle brackets: both faults are named.
clean_tree "$work/hidden"
printf '#include <app/App.h>\n' >> "$work/hidden/lib/base/Base.cpp"
run "$work/hidden"
if [ "$status" -ne 1 ] || ! grep -qF "includes <app/App.h>, a header of this project" <<< "$out" ||
  ! grep -qF "includes \"app/App.h\" of layer 'app', which layer 'base' (lib/base) may not use" <<< "$out"; then
  fail "an upward include in angle brackets was not rejected for both: $out"
fi
expect "edge not declared" lib/top/Top.h '#include "app/App.h"' \
  "includes \"app/App.h\" of layer 'app', which layer 'top' (lib/top) may not use"
expect "file outside the folder" lib/Extra.cpp '#include "lib/top/Top.h"' \
  "includes \"lib/top/Top.h\" of layer 'top', which layer 'base' (lib/base) may not use"
for suffix in inl hpp hh cc cxx ipp tpp c; do
  expect "a .$suffix file" "lib/base/More.$suffix" '#include "lib/top/Top.h"' \
    "includes \"lib/top/Top.h\" of layer 'top', which layer 'base' (lib/base) may not use"
done

# Declared dependencies that go round: rejected, naming the cycle.
clean_tree "$work/cycle"
sed -i 's/^base|lib\/base|lib\/Extra||/base|lib\/base|lib\/Extra|top|/' "$work/cycle/layers.txt"
run "$work/cycle"
if [ "$status" -ne 1 ] || ! grep -qE "form a cycle: (base -> top -> base|top -> base -> top)" <<< "$out"; then
  fail "a cycle in the declared dependencies was not rejected by name: $out"
fi
clean_tree "$work/cycle3"
sed -i 's/^base|lib\/base|lib\/Extra||/base|lib\/base|lib\/Extra|app|/' "$work/cycle3/layers.txt"
run "$work/cycle3"
if [ "$status" -ne 1 ] || ! grep -qE "form a cycle: [a-z]+ -> [a-z]+ -> [a-z]+ -> [a-z]+" <<< "$out"; then
  fail "a three-layer cycle was not rejected by name: $out"
fi

[ "$failures" -eq 0 ] || exit 1
echo "ok: the clean tree passes and every offence is rejected"
