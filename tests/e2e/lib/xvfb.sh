# shellcheck shell=bash disable=SC2317  # the wait conditions are functions called through wait_until
# Sourced by the scripts that run the program in a real window under Xvfb.
#
# Adds to lib/common.sh (scratch folder, pids and clean-up, fail, deadline waits, free ports)
# a private X server (e2e_start_xvfb) and the window's place and pictures (e2e_find_window,
# at, grab, window_digest).

# shellcheck source-path=SCRIPTDIR source=common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# The monitor announces itself, and the setup screen browses, through the system bus: these
# tests give them an address where nothing listens, so that they never reach the machine's own
# (the discovery test sets up a private one of its own).
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/trevan-test-system-bus

# e2e_start_xvfb [WIDTHxHEIGHTxDEPTH]: a private X server, which picks a free display number
# itself and writes it to fd 3; returns once the server answers. Sets and exports DISPLAY
# ($display), and points SDL at its software renderer: Xvfb has no GPU, and a software OpenGL
# driver costs more and keeps memory the leak checker would report.
e2e_start_xvfb() {
  require_tools Xvfb xdotool python3
  local size=${1:-1024x1100x24}
  # -noreset: by default the server resets itself each time its last client leaves, and a
  # client that connects during that reset (the program started again, or started just after
  # an xdotool call ended) is refused: SDL then reports "x11 not available". On a loaded
  # machine the reset lasts long enough to be hit now and then.
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  local xvfb=$!
  pids+=("$xvfb")
  e2e_display_written() {
    [ -s "$work/display" ] && return 0
    kill -0 "$xvfb" 2> /dev/null || fail "Xvfb ended at start: $(cat "$work/xvfb.log")"
    return 1
  }
  wait_until 15 e2e_display_written || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  display=":$(head -n 1 "$work/display")"
  export DISPLAY=$display
  wait_until 15 xdotool getdisplaygeometry > /dev/null 2>&1 || fail "Xvfb on $display does not answer"
  export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
  # Only the X server above: if it refuses the program's connection, the program says "no
  # display" instead of trying the machine's other video systems.
  export SDL_VIDEODRIVER=x11
}

# e2e_find_window PID [SCALE]: waits for the program's window, for it to be mapped at its full
# size (320 points of SCALE pixels, 2 by default, as --scale asked: it may come up smaller
# first), for its first frame (anything but black) and for it to stay in one place, then sets
# `wid`, its place on the root window (`wx`, `wy`) and `scale`.
wid="" wx=0 wy=0 scale=1
e2e_find_window() {
  local app=$1
  scale=${2:-2}
  e2e_window_of() { wid=$(xdotool search --pid "$app" --name Trevan 2>/dev/null | head -n 1 || true); [ -n "$wid" ]; }
  wait_until 20 e2e_window_of ||
    fail "no Trevan window appeared (the program is $(kill -0 "$app" 2> /dev/null && echo running || echo gone))"
  local geometry width=0 full
  full=$(awk -v s="$scale" 'BEGIN { print int(320 * s) }')
  e2e_window_sized() {
    geometry=$(xdotool getwindowgeometry --shell "$wid" 2>/dev/null) || return 1
    width=$(awk -F= '/^WIDTH=/{print $2}' <<< "$geometry")
    [ "${width:-0}" -eq "$full" ] &&
      xdotool search --onlyvisible --pid "$app" --name Trevan 2> /dev/null | grep -qx "$wid"
  }
  wait_until 20 e2e_window_sized || fail "the window was not mapped $full pixels wide (width ${width:-none})"
  e2e_window_drawn() { grab "$work/first.xwd" && [ -n "$(xwd_tool box "$work/first.xwd" 0 0 "$width" 1 000000)" ]; }
  wait_until 20 e2e_window_drawn || fail "the window stayed black"
  # The window manager, or SDL itself, may still move it: its place must hold for 100 ms.
  local place=""
  e2e_window_placed() {
    local now
    now=$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null) || return 1
    [ "$now" = "$place" ] && return 0
    place=$now
    sleep 0.1
    return 1
  }
  wait_until 10 e2e_window_placed || fail "the window did not stay in one place"
  wx=$(awk -F= '/^X=/{print $2}' <<< "$place")
  wy=$(awk -F= '/^Y=/{print $2}' <<< "$place")
}

# Screen point (x, y) to root-window pixels, from where the window is now.
at() {
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$wid" 2> /dev/null) || fail "the window is gone"
  wx=$(awk -F= '/^X=/{print $2}' <<< "$geometry")
  wy=$(awk -F= '/^Y=/{print $2}' <<< "$geometry")
  awk -v x="$1" -v y="$2" -v s="$scale" -v wx="$wx" -v wy="$wy" 'BEGIN { print int(wx + x * s), int(wy + y * s) }'
}
# Points to window pixels, as many numbers as given.
px() { awk -v s="$scale" 'BEGIN { for (i = 1; i < ARGC; i++) printf "%d%s", ARGV[i] * s, (i < ARGC - 1 ? " " : "\n") }' "$@"; }

# grab FILE: the window's picture as an xwd file.
grab() { xwd -silent -id "$wid" -out "$1" 2> /dev/null; }
# xwd_tool COMMAND FILE ...: reads pixels of a grabbed picture (lib/xwd.py says how).
xwd_tool() { python3 "$e2e_lib/xwd.py" "$@"; }
# pixel_at X Y: the colour (rrggbb) at a point of the window, in points.
pixel_at() { grab "$work/shot.xwd" && xwd_tool pixel "$work/shot.xwd" $(px "$1" "$2"); }
# count_in X Y W H RRGGBB: how many pixels of a box of points have that colour.
count_in() {
  grab "$work/shot.xwd" && xwd_tool count "$work/shot.xwd" $(px "$1" "$2" "$3" "$4") "$5" 2
}
# left_bar_button: the centre, in points, of the bar button on the left of the navigation bar
# (points 20..64), found where it is drawn: the box of pixels in the bar's left third that
# stand out from the bar's shading.
left_bar_button() {
  grab "$work/bar.xwd" || return 1
  local box
  box=$(xwd_tool rowbox "$work/bar.xwd" $(px 0 22 106 40) 24)
  [ -n "$box" ] || return 1
  awk -v s="$scale" '{ print ($1 + $3 / 2) / s, ($2 + $4 / 2) / s }' <<< "$box"
}

# window_digest [TOP HEIGHT]: a hash of a band of the window, all its width, from TOP for
# HEIGHT points; by default everything below the status bar, whose clock and activity spinner
# change by themselves. Read straight from the xwd file (its header is big-endian: the size
# of the header, the colour table's length and the bytes per row), since it runs in loops.
window_digest() {
  local top=${1:-20} height=${2:-460} header rows
  grab "$work/digest.xwd" || return 1
  read -r -a header < <(od -An -tu4 --endian=big -N100 -w100 "$work/digest.xwd")
  [ "${#header[@]}" -eq 25 ] || return 1
  read -r top height < <(px "$top" "$height")
  local start=$((header[0] + 12 * header[19])) stride=${header[12]}
  rows=$((header[5] - top < height ? header[5] - top : height))
  dd if="$work/digest.xwd" iflag=skip_bytes,count_bytes skip=$((start + top * stride)) count=$((rows * stride)) \
    status=none | sha1sum | cut -d' ' -f1
}

# wait_new_picture SECONDS BEFORE [TOP HEIGHT]: waits until the window (or the band) shows a
# picture other than the digest BEFORE that has come to rest, and sets `picture` to its digest.
# At rest means a picture seen again: an animation or a scroll never shows a frame twice, while
# a still screen repeats itself on the next grab, and one with a blinking caret within two
# blinks however slowly the grabs come on a loaded machine (two grabs in a row would differ
# whenever they straddle a blink).
picture=""
wait_new_picture() {
  local limit=$1 before=$2
  shift 2
  local band=("$@")
  local seen=" "
  e2e_settled_new() {
    local a
    a=$(window_digest "${band[@]}") || return 1
    [ "$a" != "$before" ] || return 1
    if [[ $seen == *" $a "* ]]; then
      picture=$a
      return 0
    fi
    seen+="$a "
    return 1
  }
  wait_until "$limit" e2e_settled_new
}

# setup_screen_shown: the setup screen is on the window, its blue Done at the right end of the
# navigation bar (nothing on the main screen is blue there). At a first launch the main screen
# shows first and is at rest until the setup screen comes half a second later, so a test that
# means to use the setup screen waits for this, not for the first picture at rest.
setup_screen_shown() {
  grab "$work/setup.xwd" && xwd_tool blue "$work/setup.xwd" $(px 262 30 54 24)
}

# wait_still SECONDS LIMIT: waits (at most LIMIT seconds) until the picture below the status
# bar has not changed for SECONDS, and sets `picture` to it. For a screen that settles slowly
# (the tilt filter closing in on a steady reading): a frame is drawn only when something moves
# by a pixel, so the same picture twice is not yet a settled one.
wait_still() {
  local still=$1 limit=$2 since last="" now
  since=$(e2e_now_us)
  e2e_still() {
    now=$(window_digest) || return 1
    if [ "$now" != "$last" ]; then
      last=$now
      since=$(e2e_now_us)
      return 1
    fi
    [ $(($(e2e_now_us) - since)) -ge $(awk -v s="$still" 'BEGIN { print int(s * 1000000) }') ]
  }
  wait_until "$limit" e2e_still && picture=$last
}

click() {
  local x y
  read -r x y < <(at "$1" "$2")
  xdotool mousemove "$x" "$y" click 1
}

# click_and_settle X Y [SECONDS]: waits for the window to be at rest, clicks at the point and
# waits until the click has changed the picture and the change has come to rest (a new screen
# slid in, a field took the focus, a label changed colour).
click_and_settle() {
  wait_new_picture 10 none || fail "the window did not come to rest before the click at ($1, $2)"
  local before=$picture
  click "$1" "$2"
  wait_new_picture "${3:-10}" "$before" || fail "the click at ($1, $2) changed nothing on the screen"
}
