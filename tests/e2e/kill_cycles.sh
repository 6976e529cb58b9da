#!/usr/bin/env bash
# Kills the program at random moments of its start, its run and its end, again and again:
# the settings file is always whole and holds the last host and port that were stored, and
# temporary files of killed runs do not pile up. TREVAN_KILL_CYCLES sets the count (50 by
# default; scripts/kill-test.sh runs 1,000).
set -euo pipefail
build=${1:?build folder}
trevan="$build/trevan"
cycles=${TREVAN_KILL_CYCLES:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL after $1 cycles: $2" >&2; exit 1; }
defaults="$work/defaults.json"

check() { # cycle, the port stored before it, the port this cycle stores
  python3 - "$defaults" "$2" "$3" <<'PY' || fail "$1" "$(cat "$defaults" 2>&1 | head -c 300)"
import json, sys
path, before, now = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
try:
    d = json.load(open(path))
except FileNotFoundError:
    sys.exit(0 if before == 0 else 1)
assert isinstance(d, dict), d
assert d.get("hostPort") in (before, now), (d.get("hostPort"), before, now)
assert d.get("hostAddress") in (None, "localhost"), d
PY
}

stored=0
kills=0
terms=0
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
  check "$i" "$stored" "$port"
  stored=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1])).get("hostPort", 0))' "$defaults" 2>/dev/null || echo 0)
  leftovers=$(find "$work" -name 'defaults.json.tmp-*' | wc -l)
  [ "$leftovers" -le 1 ] || fail "$i" "$leftovers temporary files are left: $(ls "$work")"
done

# One run to its end clears what the last kill left.
"$trevan" --headless --defaults "$defaults" --accelerometer constant:0,0,-1 --samples 1 2>/dev/null
check "$cycles" "$stored" "$stored"
[ -z "$(find "$work" -name 'defaults.json.tmp-*')" ] || fail "$cycles" "temporary files remain after a whole run"
[ -z "$(find "$work" -name '*.corrupt-*')" ] || fail "$cycles" "a settings file was found unreadable"
echo "kill cycles: $cycles ($kills SIGKILL, $terms SIGTERM), settings whole every time"
