#!/usr/bin/env bash
# Trevan on the phone's compositor, as a newcomer meets it: Xvfb under phoc (the Phosh
# compositor, its X11 backend and pixman renderer, one 720x1440 portrait output) with
# squeekboard (the phone's on-screen keyboard) on a private session bus, and Trevan as a
# native Wayland client with the keyboard tilt and no X display to fall back to. The window
# appears with no GL library mapped, nor SDL or the help page's libraries; the first launch
# brings up the setup screen; a tap on the address field brings up the keyboard, taps on its
# keys type 127.0.0.1, the keyboard's Return stores it; the port field brings up the number
# layout; Done, and the datagrams
# arrive at the monitor; a drag on the pad moves the pad's values; phoc has no idle-inhibit,
# so the screen is kept on through the session bus (the stand-in services record the request
# while the main screen shows and its release at the end). Pictures (grim) go to the build
# folder. Exits 77, saying why, where phoc or squeekboard cannot run.
set -euo pipefail
build=${1:?build folder}
build=$(cd "$build" && pwd)

# Everything below runs on a session bus of its own, which ends with the script. The bus
# starts the settings service (dconf) itself, so the runtime and settings folders of our own
# are set before it starts: the on-screen keyboard's setting must land where squeekboard
# reads it, and never in the user's own settings.
if [ -z "${TREVAN_PHONE_SESSION:-}" ]; then
  command -v dbus-run-session > /dev/null || { echo "SKIP: dbus-run-session is not installed" >&2; exit 77; }
  session=$(mktemp -d)
  export TREVAN_PHONE_SESSION=$session XDG_RUNTIME_DIR=$session/runtime XDG_CONFIG_HOME=$session/config
  mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
  status=0
  dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@" || status=$?
  rm -rf "$session"
  exit "$status"
fi

# shellcheck source=lib/xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/xvfb.sh"
# shellcheck source=lib/session_bus.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/session_bus.sh"
for tool in phoc squeekboard grim gsettings; do
  command -v "$tool" > /dev/null || { echo "SKIP: $tool is not installed (scripts/install-deps.sh)" >&2; exit 77; }
done

# The output's size, and the screen's points: 320 × 480 and the simulated tilt's strip of 22.
out_w=720 out_h=1440 strip_points=22
e2e_start_xvfb "${out_w}x${out_h}x24"

# A compositor of our own, its socket in the runtime folder of this session.
printf '[output:X11-1]\nmode = %dx%d\n' "$out_w" "$out_h" > "$work/phoc.ini"
WLR_BACKENDS=x11 WLR_RENDERER=pixman phoc -C "$work/phoc.ini" > "$work/phoc.log" 2>&1 &
phoc_pid=$!
pids+=("$phoc_pid")
phoc_ready() {
  kill -0 "$phoc_pid" 2> /dev/null || { echo "SKIP: phoc cannot run here: $(tail -n 5 "$work/phoc.log")" >&2; exit 77; }
  [ -S "$XDG_RUNTIME_DIR/wayland-0" ]
}
wait_until 20 phoc_ready || { echo "SKIP: phoc did not open its display: $(tail -n 5 "$work/phoc.log")" >&2; exit 77; }
export WAYLAND_DISPLAY=wayland-0
# A failure leaves a picture of the output beside the others.
eval "e2e_$(declare -f fail)"
fail() { grim "$build/phone_wayland-failure.png" 2> /dev/null || true; e2e_fail "$@"; }
shot() { grim "$@"; }
wait_until 10 shot "$work/probe.png" || fail "grim cannot take a picture of the compositor's output"

gsettings set org.gnome.desktop.a11y.applications screen-keyboard-enabled true ||
  { echo "SKIP: the on-screen keyboard cannot be turned on (gsettings)" >&2; exit 77; }
env -u DISPLAY GDK_BACKEND=wayland squeekboard > "$work/squeekboard.log" 2>&1 &
sq_pid=$!
pids+=("$sq_pid")
# squeekboard is ready once it owns its name on the bus.
sq_ready() {
  kill -0 "$sq_pid" 2> /dev/null ||
    { echo "SKIP: squeekboard cannot run here: $(tail -n 5 "$work/squeekboard.log")" >&2; exit 77; }
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner sm.puri.OSK0 2> /dev/null | grep -q true
}
wait_until 20 sq_ready || { echo "SKIP: squeekboard did not start: $(tail -n 5 "$work/squeekboard.log")" >&2; exit 77; }

# The session's screen-keeping services (the portal first, as on Phosh), on this session's bus.
e2e_start_session_service "$build" portal,gnome,screensaver

port=$(free_udp_port)
"$build/trevan-monitor" --json --port "$port" > "$work/datagrams.jsonl" 2> /dev/null &
pids+=("$!")

env -u DISPLAY "$build/trevan" --defaults "$work/defaults.json" --accelerometer keyboard 2> "$work/trevan.log" &
app=$!
pids+=("$app")

# --- Pictures of the output ------------------------------------------------------------------
picture() { grim -t ppm "$work/now.ppm" 2> /dev/null; }
ppm() { python3 "$e2e_lib/ppm.py" "$@"; }
# The top of the on-screen keyboard (light) under the app's dark window; the output's height
# while it is hidden.
keyboard_shown() { picture && kb_top=$(ppm keyboard-top "$work/now.ppm") && [ "$kb_top" -lt $((out_h - 100)) ]; }
keyboard_hidden() { picture && kb_top=$(ppm keyboard-top "$work/now.ppm") && [ "$kb_top" -ge "$out_h" ]; }
# The same picture twice, 0.2 s apart: a transition has ended.
at_rest() {
  picture && local a && a=$(ppm digest "$work/now.ppm") && sleep 0.2 && picture && [ "$(ppm digest "$work/now.ppm")" = "$a" ]
}
# box_is_blue PX0 PY0 PX1 PY1: a blue pixel in a box of screen points (the setup screen's
# Done, the border of a focused field).
box_is_blue() {
  local p0 p1
  p0=$(at "$1" "$2") p1=$(at "$3" "$4")
  # shellcheck disable=SC2086
  picture && ppm blue "$work/now.ppm" $p0 $p1
}

# at PX PY: the output pixel of a screen point, where the window (the output above the
# keyboard, as phoc sizes it) letterboxes the screen and the strip under it.
at() {
  awk -v px="$1" -v py="$2" -v W="$out_w" -v H="$window_h" -v strip="$strip_points" 'BEGIN {
    s = W / 320; if (H / (480 + strip) < s) s = H / (480 + strip)
    w = int(320 * s + 0.5); h = int(480 * s + 0.5); total = h + int(strip * s + 0.5)
    x0 = int((W - w) / 2); y0 = int((H - total) / 2)
    print int(x0 + px * w / 320), int(y0 + py * h / 480) }'
}
# A tap holds the button down briefly, as a finger does: the keyboard sees a press and a release.
tap() { xdotool mousemove "$1" "$2" mousedown 1 sleep 0.05 mouseup 1; }
tap_point() { # PX PY
  # shellcheck disable=SC2046
  tap $(at "$1" "$2")
}
lines() { [ -f "$work/datagrams.jsonl" ] && wc -l < "$work/datagrams.jsonl" || echo 0; }
latest_is() { # python condition on d (the latest datagram), after `from` lines
  [ "$(lines)" -gt "${2:-0}" ] &&
    tail -n 1 "$work/datagrams.jsonl" | python3 -c "import json,sys; d=json.loads(sys.stdin.read()); sys.exit(0 if ($1) else 1)" 2> /dev/null
}
stored() { # KEY VALUE: the settings file holds it
  [ -f "$work/defaults.json" ] &&
    python3 -c "import json,sys; sys.exit(0 if json.load(open('$work/defaults.json')).get('$1') == json.loads('$2') else 1)" 2> /dev/null
}

# --- The window appears, with the setup screen, and no GL ------------------------------------
window_h=$out_h
# The window appears, and a first launch brings the setup screen by itself: its Done in the
# navigation bar (nothing on the main screen is blue there).
setup_shown() {
  kill -0 "$app" 2> /dev/null || fail "trevan ended at start"
  box_is_blue 262 30 316 54
}
wait_until 30 setup_shown || fail "no Trevan window with its setup screen appeared on the output"
wait_until 10 at_rest || fail "the setup screen did not come to rest"
shot "$build/phone_wayland-window.png"
if grep -E '(libGL|libEGL|libGLX|libGLES|libOpenGL|_dri\.so|swrast)' "/proc/$app/maps" > "$work/gl.txt"; then
  fail "a GL library is mapped: $(cat "$work/gl.txt")"
fi
# The phone's window is our own Wayland client: SDL (the X11 window's module) and the help
# page's libraries (its module) stay unloaded until asked for.
if grep -E '(libSDL2|/sdl\.so|libcurl|liblitehtml|/web\.so)' "/proc/$app/maps" > "$work/unneeded.txt"; then
  fail "a library the Wayland window does not need is mapped: $(cat "$work/unneeded.txt")"
fi

# --- The address with the on-screen keyboard ----------------------------------------------
tap_point 160 120
wait_until 10 keyboard_shown || fail "a tap on the address field did not bring up the on-screen keyboard"
window_h=$kb_top
# The keyboard's keys, from its top at this output's width: squeekboard's "123" view has the
# digits in its first row and "." beside Return in its last.
key_y1=$((kb_top + 28)) key_y4=$((kb_top + 201))
digit_x() { echo $((184 + (($1 + 9) % 10) * 39)); } # 1..9 then 0
tap 193 "$key_y4" # "123"
for c in 1 2 7 . 0 . 0 . 1; do
  if [ "$c" = . ]; then tap 467 "$key_y4"; else tap "$(digit_x "$c")" "$key_y1"; fi
done
shot "$build/phone_wayland-keyboard.png"
tap 526 "$key_y4" # Return ends editing, which stores the address
wait_until 10 stored hostAddress '"127.0.0.1"' ||
  fail "the keyboard's taps did not store 127.0.0.1: $(cat "$work/defaults.json" 2> /dev/null)"
wait_until 10 keyboard_hidden || fail "the on-screen keyboard stayed after Return"
window_h=$out_h

# --- The port, on the number layout ---------------------------------------------------------
# A tap at the field's right end puts the caret after its text (56244).
tap_point 134 192
wait_until 10 keyboard_shown || fail "a tap on the port field did not bring up the on-screen keyboard"
number_layout() { grep -q 'Loaded layout .*number/' "$work/squeekboard.log"; }
wait_until 10 number_layout || fail "the port field did not bring up the number layout: $(tail -n 3 "$work/squeekboard.log")"
shot "$build/phone_wayland-port.png"
# The number layout: 1 2 3 / 4 5 6 / 7 8 9 / erase 0 Return, in columns from x 277.
pad_key() { # DIGIT: its key's x and y
  case $1 in
    0) echo 270 $((kb_top + 201)) ;;
    *) echo $((277 + (($1 - 1) % 3) * 41)) $((kb_top + 28 + (($1 - 1) / 3) * 58)) ;;
  esac
}
for _ in 1 2 3 4 5; do tap 223 $((kb_top + 201)); done
for ((i = 0; i < ${#port}; i++)); do
  # shellcheck disable=SC2046
  tap $(pad_key "${port:i:1}")
done
tap 474 $((kb_top + 201)) # Return
wait_until 10 stored hostPort "$port" ||
  fail "the number pad's taps did not store the port $port: $(cat "$work/defaults.json" 2> /dev/null)"
wait_until 10 keyboard_hidden || fail "the on-screen keyboard stayed after Return in the port field"
window_h=$out_h
tap_point 292 42 # Done
wait_until 20 latest_is "'touch_x' in d" || fail "no datagram reached the monitor after Done"

# --- A drag on the pad moves its values -----------------------------------------------------
settled=$(lines)
wait_until 10 latest_is "abs(d['touch_x'] - 0.5) < 0.01 and abs(d['touch_y'] - 0.5) < 0.01" "$settled" ||
  fail "the pad did not start at its centre"
# shellcheck disable=SC2046
xdotool mousemove $(at 160 180) mousedown 1
# shellcheck disable=SC2046
xdotool mousemove $(at 200 160)
# shellcheck disable=SC2046
xdotool mousemove $(at 260 100)
from=$(lines)
wait_until 10 latest_is "d['touch_x'] > 0.75 and d['touch_y'] > 0.7" "$from" ||
  fail "a drag on the pad did not move its values: $(tail -n 1 "$work/datagrams.jsonl")"
xdotool mouseup 1
shot "$build/phone_wayland-main.png"

# --- The screen kept on ----------------------------------------------------------------------
wait_until 10 session_call_seen "portal Inhibit flags=8" ||
  fail "no request to keep the screen on reached the session bus: $(cat "$session_calls")"
! session_call_seen "portal Close" || fail "the screen may sleep while the main screen shows: $(cat "$session_calls")"
handle=$(session_call_field "portal Inhibit" handle)

# --- A clean end -------------------------------------------------------------------------
kill -TERM "$app"
status=0
wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "trevan exited with $status after SIGTERM"
wait_until 10 session_call_seen "portal Close" || fail "the screen was not released at exit: $(cat "$session_calls")"
[ "$(session_call_field "portal Close" handle)" = "$handle" ] || fail "a request other than $handle was closed"
echo "phone_wayland: window, keyboard, port layout, datagrams, pad and screen kept on checked"
