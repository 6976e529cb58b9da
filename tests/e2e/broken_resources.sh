#!/usr/bin/env bash
# A damaged screen layout, or an image that a layout names but the resources lack, ends the
# program at launch with the loader's message (file and element) and exit status 1: no
# abort, no core dump. The resources come from the folder TREVAN_RESOURCES names.
set -euo pipefail
build=${1:?build folder}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
trevan="$build/trevan"
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

# One resources copy per case, changed by a line of Python on its MainView layout.
run_case() {
  local name=$1 change=$2 expect=$3
  local resources="$work/$name"
  cp -r "$source_dir/resources" "$resources"
  python3 -c "$change" "$resources/layouts/MainView.json"
  local status=0
  TREVAN_RESOURCES="$resources" timeout 20 "$trevan" --headless --defaults "$work/$name.json" \
    --accelerometer constant:0,0,-1 --samples 5 > "$work/$name.out" 2> "$work/$name.err" || status=$?
  [ "$status" -eq 1 ] || fail "$name: exit status $status, expected 1; stderr: $(cat "$work/$name.err")"
  grep -q "^trevan: .*layouts/MainView.json: .*$expect" "$work/$name.err" \
    || fail "$name: no clear message in: $(cat "$work/$name.err")"
  ! grep -qi "terminate called\|abort" "$work/$name.err" || fail "$name: aborted: $(cat "$work/$name.err")"
}

run_case damaged 'import sys; p = sys.argv[1]; t = open(p).read(); open(p, "w").write(t[: len(t) // 2])' \
  "JSON"
run_case missing_image '
import json, sys
p = sys.argv[1]
layout = json.load(open(p))
def rename(node):
    if isinstance(node, dict):
        for k, v in list(node.items()):
            if k == "image" and isinstance(v, str):
                node[k] = "No Such Image.png"
            else:
                rename(v)
    elif isinstance(node, list):
        for v in node:
            rename(v)
rename(layout)
json.dump(layout, open(p, "w"))
' '"No Such Image.png"'

# The unchanged copy still runs: the variable is what chose the resources.
cp -r "$source_dir/resources" "$work/intact"
TREVAN_RESOURCES="$work/intact" timeout 20 "$trevan" --headless --defaults "$work/intact.json" \
  --accelerometer constant:0,0,-1 --samples 5 2> "$work/intact.err" || fail "intact copy: $(cat "$work/intact.err")"
echo "broken resources: ok"
