#!/usr/bin/env bash
# The Debian package as a user gets it: cpack builds it; unpacked into a scratch root it has
# the programs, the resources (found relative to the program), the desktop entry, the
# icons, the AppStream metadata and the man pages, all of which validate or render. Then,
# as root (CI), it is installed with dpkg, runs from /usr (--version, a headless run whose
# datagrams the installed monitor reads back on the loopback) and is removed again.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
installed=0
remove_package() { if [ "$installed" = 1 ]; then dpkg -r trevan >/dev/null 2>&1; fi; }
cleanup_steps+=(remove_package)
require_tools cpack dpkg-deb desktop-file-validate appstreamcli man python3
if grep -q "^TREVAN_SANITIZE:BOOL=ON" "$build/CMakeCache.txt"; then
  echo "SKIP: the package is made from the release build, not from this sanitizer build"
  exit 77
fi
app_id=app.trevan.Trevan
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

# 1. The package.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$work"/out/trevan_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no .deb"
depends=$(dpkg-deb -f "$deb" Depends)
# libcurl and litehtml come from the help page's module (lib/trevan/web.so), not the program.
for lib in libsdl2 libcairo2 libpango-1.0 libevdev2 liblo7 libc6 libcurl4 liblitehtml0 fonts-dejavu-core; do
  [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"

# 2. Unpacked into a scratch root.
root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/trevan usr/bin/trevan-monitor usr/share/trevan/layouts/MainView.json \
         usr/share/trevan/images/AppIcon.png usr/share/applications/$app_id.desktop \
         usr/share/metainfo/$app_id.metainfo.xml usr/share/icons/hicolor/scalable/apps/$app_id.svg \
         usr/share/man/man1/trevan.1.gz usr/share/man/man1/trevan-monitor.1.gz \
         usr/lib/systemd/user/trevan.service usr/lib/trevan/web.so usr/lib/trevan/sdl.so; do
  [ -e "$root/$f" ] || fail "the package lacks /$f"
done
for size in 16 24 32 48 64 128 256 512; do
  [ -e "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png" ] || fail "no ${size}x${size} icon"
done
[ ! -e "$root/usr/share/trevan/images/src" ] || fail "the image sources were installed"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "the desktop entry does not validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" > "$work/appstream.log" 2>&1 \
  || { cat "$work/appstream.log" >&2; fail "the metainfo does not validate"; }
# A phone shell lists the app in its app grid only when both say it fits a phone.
grep -q "^X-Purism-FormFactor=.*Mobile;" "$root/usr/share/applications/$app_id.desktop" \
  || fail "the desktop entry does not claim the Mobile form factor"
python3 - "$root/usr/share/metainfo/$app_id.metainfo.xml" <<'PY' || fail "the metainfo does not say the app fits a phone"
import sys, xml.etree.ElementTree as ET
c = ET.parse(sys.argv[1]).getroot()
assert c.find("requires/display_length") is not None, "no required display length"
assert int(c.find("requires/display_length").text) <= 360, "a phone's 360-pixel width is too small for it"
assert "touch" in [e.text for e in c.findall("supports/control")], "touch is not a supported control"
PY
grep -q "^ExecStart=/usr/bin/trevan --headless$" "$root/usr/lib/systemd/user/trevan.service" \
  || fail "the user unit does not start /usr/bin/trevan --headless"
grep -q "^Restart=on-failure$" "$root/usr/lib/systemd/user/trevan.service" || fail "the user unit does not restart"

# The man pages render and carry every option of the --help text.
for program in trevan trevan-monitor; do
  MANWIDTH=100 man -l "$root/usr/share/man/man1/$program.1.gz" > "$work/$program.man" 2> "$work/$program.man.err" \
    || fail "man -l $program.1.gz failed: $(cat "$work/$program.man.err")"
  grep -q "$version" "$work/$program.man" || fail "the $program man page lacks the version"
  "$root/usr/bin/$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u | while read -r option; do
    grep -q -- "$option" "$work/$program.man" || fail "the $program man page lacks $option"
  done
done

# The resources are found beside the program, wherever the tree is: without its layout the
# unpacked program names the unpacked folder.
mv "$root/usr/share/trevan/layouts/MainView.json" "$work/MainView.json"
status=0
env -u TREVAN_RESOURCES timeout 30 "$root/usr/bin/trevan" --headless --defaults "$work/scratch.json" \
  --accelerometer constant:0,0,-1 --samples 1 > /dev/null 2> "$work/relocated.log" || status=$?
grep -q "$root/usr/share/trevan/layouts" "$work/relocated.log" \
  || fail "the unpacked program did not look in its own share/trevan (status $status): $(cat "$work/relocated.log")"
mv "$work/MainView.json" "$root/usr/share/trevan/layouts/MainView.json"

# 3. Installed on this system.
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing the package with dpkg -i needs root (CI runs as root); the scratch-root checks passed"
  exit 77
fi
# One package test at a time on this machine: dpkg holds one lock, and a second run would
# remove the package under the first.
exec 9> /tmp/trevan-package-test.lock
flock 9
if dpkg-query -W -f='${Status}' trevan 2>/dev/null | grep -q "install ok installed"; then
  echo "SKIP: a trevan package is already installed on this system; it is left alone, so dpkg -i is not tested"
  exit 77
fi
installed=1
dpkg -i "$deb" > "$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg -i failed"; }
[ "$(/usr/bin/trevan --version)" = "trevan $version" ] || fail "trevan --version: $(/usr/bin/trevan --version)"
[ "$(/usr/bin/trevan-monitor --version)" = "trevan-monitor $version" ] || fail "trevan-monitor --version"

port=$(free_udp_port)
/usr/bin/trevan-monitor --json --count 5 --bind 127.0.0.1 --port "$port" > "$work/datagrams.jsonl" 2> "$work/monitor.log" &
mon=$!; pids+=("$mon")
wait_until 10 grep -q "listening on" "$work/monitor.log" || fail "the installed monitor did not start"
env -u TREVAN_RESOURCES /usr/bin/trevan --headless --defaults "$work/defaults.json" --host 127.0.0.1 --port "$port" \
  --accelerometer constant:0,-0.7071,-0.7071 --samples 20 > /dev/null 2> "$work/trevan.log" \
  || fail "the installed trevan exited $?: $(cat "$work/trevan.log")"
wait "$mon" || fail "the installed monitor exited $?"
[ "$(wc -l < "$work/datagrams.jsonl")" -eq 5 ] || fail "expected 5 datagrams, got $(wc -l < "$work/datagrams.jsonl")"
python3 -c '
import json, sys
for line in open(sys.argv[1]):
    d = json.loads(line)
    assert d["raw"][2] == 32767 and d["raw"][3] == 32767, d
' "$work/datagrams.jsonl" || fail "the datagrams do not carry the centred touch pad"

dpkg -r trevan > "$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log" >&2; fail "dpkg -r failed"; }
installed=0
[ ! -e /usr/bin/trevan ] && [ ! -e /usr/share/trevan ] || fail "dpkg -r left files behind"
echo "package $(basename "$deb"): built, validated, installed, run and removed"
