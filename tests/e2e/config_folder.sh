#!/usr/bin/env bash
# Where the settings go by the base directory rules. A relative XDG_CONFIG_HOME is ignored as
# if unset (the settings go under $HOME/.config, not into the folder the program was started
# in); with HOME unset as well the program says so and keeps its settings in memory only.
set -euo pipefail
build=${1:?build folder}
trevan=$(cd "$build" && pwd)/trevan
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mkdir -p "$work/start" "$work/home"
cd "$work/start"

run() { env "$@" "$trevan" --headless --host localhost --port 9 --accelerometer constant:0,0,-1 --samples 2 2> "$work/err"; }

run XDG_CONFIG_HOME=cfg HOME="$work/home" || fail "with a relative XDG_CONFIG_HOME the program exited $?: $(cat "$work/err")"
[ -f "$work/home/.config/trevan/defaults.json" ] || fail "the settings are not under \$HOME/.config: $(find "$work" | sort)"
grep -q '"hostPort": 9' "$work/home/.config/trevan/defaults.json" || fail "the port was not stored"
[ -z "$(ls -A "$work/start")" ] || fail "something was written into the start folder: $(ls -A "$work/start")"
grep -q "XDG_CONFIG_HOME (cfg) is not an absolute path and is ignored" "$work/err" || fail "no word of the ignored variable: $(cat "$work/err")"

run -u HOME XDG_CONFIG_HOME=cfg || fail "without HOME the program exited $?: $(cat "$work/err")"
[ -z "$(ls -A "$work/start")" ] || fail "without HOME something was written into the start folder: $(ls -A "$work/start")"
grep -q "settings are kept in memory for this run only" "$work/err" || fail "no word that the settings are not saved: $(cat "$work/err")"
echo "config folder: ok"
