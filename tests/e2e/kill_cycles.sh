#!/usr/bin/env bash
# Kills the program at random moments of its start, its run and its end, again and again:
# the settings file is always whole and holds the last host and port that were stored, and
# temporary files of killed runs do not pile up. TREVAN_KILL_CYCLES sets the count (50 by
# default; scripts/kill-test.sh runs 1,000).
set -euo pipefail
build=${1:?build folder}
trevan="$build/trevan"
cycles=${TREVAN_KILL_CYCLES:-50}
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
defaults="$work/defaults.json"

mkdir "$work/after"
kills=0
terms=0
shopt -s nullglob
for ((i = 1; i <= cycles; i++)); do
  port=$((40000 + i % 20000))
  # Nothing listens there: the datagrams go nowhere but loopback.
  "$trevan" --headless --defaults "$defaults" --host localhost --port "$port" \
    --accelerometer constant:0,0,-1 2>/dev/null &
  app=$!
  sleep "0.$(printf '%03d' $((RANDOM % 200)))"
  if ((i % 7 == 0)); then
    kill -TERM "$app" 2>/dev/null || true; terms=$((terms + 1))
  else
    kill -KILL "$app" 2>/dev/null || true; kills=$((kills + 1))
  fi
  wait "$app" 2>/dev/null || true
  # What is on disk after each cycle is checked below, all at once.
  [ ! -e "$defaults" ] || cp "$defaults" "$work/after/$i"
  leftovers=("$work"/defaults.json.tmp-*)
  [ ${#leftovers[@]} -le 1 ] || fail "after $i cycles: ${#leftovers[@]} temporary files are left: $(ls "$work")"
done

# One run to its end clears what the last kill left.
"$trevan" --headless --defaults "$defaults" --host localhost --port $((40000 + (cycles + 1) % 20000)) \
  --accelerometer constant:0,0,-1 --samples 1 2>/dev/null
cp "$defaults" "$work/after/$((cycles + 1))"
leftovers=("$work"/defaults.json.tmp-*)
[ ${#leftovers[@]} -eq 0 ] || fail "after $cycles cycles: temporary files remain after a whole run"
corrupt=("$work"/*.corrupt-*)
[ ${#corrupt[@]} -eq 0 ] || fail "after $cycles cycles: a settings file was found unreadable"

# After every cycle the file is whole and holds the port stored before that cycle or the
# one the cycle stored; the host is the one given.
python3 - "$work/after" "$cycles" <<'PY' || fail "after $cycles cycles: the settings file was wrong after a kill"
import json, os, sys
folder, cycles = sys.argv[1], int(sys.argv[2])
stored = 0
for i in range(1, cycles + 2):
    path = os.path.join(folder, str(i))
    if not os.path.exists(path):
        assert stored == 0, f"cycle {i}: the settings file disappeared"
        continue
    try:
        d = json.load(open(path))
    except ValueError as e:
        sys.exit(f"cycle {i}: torn settings file ({e}): {open(path).read()[:200]!r}")
    port = 40000 + i % 20000
    assert isinstance(d, dict), (i, d)
    assert d.get("hostPort") in (stored, port), (i, d.get("hostPort"), stored, port)
    assert d.get("hostAddress") == "localhost", (i, d)
    stored = d["hostPort"]
PY
echo "kill cycles: $cycles ($kills SIGKILL, $terms SIGTERM), settings whole every time"
