#!/usr/bin/env bash
# The help screen in the real program, in a window under Xvfb driven with xdotool: from the
# main screen the info button opens the setup screen and its Help button the help screen;
# with the online page out of reach (its server refuses) the copy that comes with the app shows
# at once, a drag scrolls it, and the back button returns to the setup screen as it was.
set -euo pipefail
build=${1:?build folder}
# shellcheck source=lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
require_tools xwd
e2e_start_xvfb

# A loopback port that refuses connections for as long as this holder lives: bound, never
# listening, so nothing else is given it meanwhile.
python3 -c '
import signal, socket, sys
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
signal.pause()' > "$work/refusing.port" &
pids+=("$!")
wait_until 10 test -s "$work/refusing.port" || fail "no refusing port"
refusing=$(cat "$work/refusing.port")
export TREVAN_HELP_URL="http://127.0.0.1:$refusing/ostrel/iphone-help"

port=$(free_udp_port)
"$build/trevan-monitor" --json --port "$port" > "$work/datagrams.jsonl" 2> /dev/null &
pids+=("$!")
"$build/trevan" --scale 2 --defaults "$work/defaults.json" --host 127.0.0.1 --port "$port" \
  --accelerometer keyboard 2> "$work/trevan.log" &
app=$!
pids+=("$app")
e2e_find_window "$app"


# The main screen, running (datagrams arrive) and at rest; its info button is where the
# layout puts it (below the 20-point status bar).
wait_until 20 test -s "$work/datagrams.jsonl" || fail "no datagrams from the app"
wait_new_picture 20 none || fail "the main screen did not come to rest"
read -r ix iy < <(python3 -c '
import json, sys
def find(view):
    if view.get("buttonType") == "InfoLight":
        return view
    for sub in view.get("subviews", []):
        found = find(sub)
        if found:
            return found
x, y, w, h = find(json.load(open(sys.argv[1])))["frame"]
print(x + w / 2, 20 + y + h / 2)' "$(dirname "${BASH_SOURCE[0]}")/../../resources/layouts/MainView.json") ||
  fail "no info button in the main screen's layout"
main=$picture
click "$ix" "$iy"
wait_new_picture 10 "$main" || fail "the info button did not open the setup screen"
setup=$picture

# Help: the local copy because the connection was refused (not after the online page's
# 5-second timeout, which the log would name instead), its heading at the top: the card's fill
# around a white title, on the page's background.
card=0
heading_shown() { card=$(count_in 16 80 288 56 1b1e24) && [ "$card" -gt 5000 ]; }
read -r hx hy < <(left_bar_button) || fail "no Help button on the setup screen's bar"
click "$hx" "$hy"
wait_until 20 heading_shown || fail "the help page's heading did not show ($card pixels of its card)"
gave_way=$(grep "Help: http://127.0.0.1:$refusing/ostrel/iphone-help could not be loaded" "$work/trevan.log") ||
  fail "the log does not say that the online page gave way to the local copy"
grep -q "did not answer in time" <<< "$gave_way" && fail "the refused page was waited for until its timeout: $gave_way"
wait_new_picture 10 "$setup" || fail "the help screen did not come to rest"
grab "$work/help.xwd"
xwd_tool png "$work/help.xwd" "$build/help-xvfb.png" || true
[ "$(pixel_at 6 200)" = 14161a ] || fail "no help page background at (6, 200): $(pixel_at 6 200)"
card=$(count_in 16 80 288 56 1b1e24)
title=$(count_in 16 80 288 56 ffffff)
[ "$title" -gt 200 ] || fail "no white title in the help page's heading ($title pixels)"
bar=$(window_digest 20 44)

# A drag up scrolls the page: the heading leaves its place, the bar stays.
content=$(window_digest 64 416)
read -r x0 y0 < <(at 160 420)
read -r x1 y1 < <(at 160 360)
read -r x2 y2 < <(at 160 280)
read -r x3 y3 < <(at 160 200)
xdotool mousemove "$x0" "$y0" mousedown 1 mousemove "$x1" "$y1" mousemove "$x2" "$y2" mousemove "$x3" "$y3" mouseup 1
wait_new_picture 10 "$content" 64 416 || fail "the drag did not scroll the page"
moved=$(count_in 16 80 288 56 1b1e24)
[ "$moved" -lt $((card / 4)) ] || fail "the heading card is still at the top after the drag ($moved of $card pixels)"
[ "$(window_digest 20 44)" = "$bar" ] || fail "the navigation bar changed with the scroll"
scrolled=$(window_digest)

# Back: the setup screen as it was left.
read -r bx by < <(left_bar_button) || fail "no back button on the help screen's bar"
click "$bx" "$by"
wait_new_picture 10 "$scrolled" || fail "the back button did nothing"
[ "$picture" = "$setup" ] || fail "the back button did not return to the setup screen as it was"

kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "trevan exited with $status after SIGTERM"
echo "help screen under Xvfb: ok"
