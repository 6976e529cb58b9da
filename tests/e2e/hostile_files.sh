#!/usr/bin/env bash
# Files of the wrong kind where the program expects its own: a settings file that is a
# FIFO, a device, a folder, unreadable, nested too deep, a link, or littered with the
# temporary files of killed runs; a replay file that is a FIFO or starts with a byte-order
# mark; a sensor attribute that never answers; a host that is not text. Each run must end
# promptly with a clear message and a status, and leave on disk what the user had.
set -euo pipefail
build=${1:?build folder}
trevan=$(cd "$(dirname "$build/trevan")" && pwd)/trevan
# shellcheck source=lib/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
# The cases leave files the user may not read or enter.
unlock_work() { chmod -R u+rwX "$work" 2>/dev/null; }
cleanup_steps+=(unlock_work)
neutral=(--headless --accelerometer constant:0,-0.7071,-0.7071)

# Runs trevan with a time limit; sets $status and leaves its standard error in $work/err.
run() {
  status=0
  timeout -s KILL 20 "$trevan" "$@" 2> "$work/err" > /dev/null || status=$?
  [ "$status" -ne 137 ] || fail "trevan $* hung"
}
expect_message() { grep -qF -- "$1" "$work/err" || fail "expected '$1' in: $(cat "$work/err")"; }

# 1. Not a settings file: the program stops with status 1 and leaves it as it was.
mkdir "$work/folder"; echo mine > "$work/folder/keep.txt"
run "${neutral[@]}" --defaults "$work/folder" --samples 1
[ "$status" -eq 1 ] || fail "a folder as the settings file gave status $status"
expect_message "trevan: the settings file $work/folder is a directory, not a file; it was left as it is."
[ "$(cat "$work/folder/keep.txt")" = mine ] || fail "the folder's contents changed"

mkfifo "$work/fifo.json"
run "${neutral[@]}" --defaults "$work/fifo.json" --samples 1
[ "$status" -eq 1 ] || fail "a FIFO as the settings file gave status $status"
expect_message "is a named pipe (FIFO), not a file"
[ -p "$work/fifo.json" ] || fail "the FIFO was replaced"

if mknod "$work/null" c 1 3 2>/dev/null; then
  run "${neutral[@]}" --defaults "$work/null" --samples 1
  [ "$status" -eq 1 ] || fail "a device as the settings file gave status $status"
  expect_message "is a character device, not a file"
  [ -c "$work/null" ] || fail "the device node was replaced"
fi
[ -z "$(ls "$work" | grep -e corrupt -e tmp-)" ] || fail "files were set aside: $(ls "$work")"

# 2. A file this user may not read (as an ordinary user: root reads anything).
echo '{"hostPort": 7000}' > "$work/locked.json"
chmod 000 "$work/locked.json"; chmod 777 "$work"
as_user=()
if [ "$(id -u)" -eq 0 ]; then as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups); fi
if "${as_user[@]}" test -x "$trevan" 2>/dev/null; then
  status=0
  timeout -s KILL 20 "${as_user[@]}" "$trevan" "${neutral[@]}" --defaults "$work/locked.json" --samples 1 \
    2> "$work/err" > /dev/null || status=$?
  [ "$status" -eq 1 ] || fail "an unreadable settings file gave status $status"
  expect_message "the settings file $work/locked.json cannot be read (Permission denied)"
  chmod 600 "$work/locked.json"
  [ "$(cat "$work/locked.json")" = '{"hostPort": 7000}' ] || fail "the unreadable file changed"
else
  echo "skipped the unreadable-file case: the program cannot be run as an ordinary user here"
fi
chmod 700 "$work"

# 3. Nesting far too deep: set aside, started on defaults, and the new file is small.
python3 -c 'import sys; d=300000; open(sys.argv[1],"w").write("{\"tiltTransformMatrix\": " + "["*d + "]"*d + "}")' "$work/deep.json"
run "${neutral[@]}" --defaults "$work/deep.json" --samples 2
[ "$status" -eq 0 ] || fail "a deeply nested settings file gave status $status: $(cat "$work/err")"
expect_message "nested more than 32 levels deep"
ls "$work"/deep.json.corrupt-* > /dev/null || fail "the deep file was not kept aside"
[ "$(stat -c %s "$work/deep.json")" -lt 1000 ] || fail "the new settings file is $(stat -c %s "$work/deep.json") bytes"

# 4. A host that is not UTF-8 is refused before anything is written.
echo '{"hostAddress": "keep.example", "hostPort": 7000}' > "$work/host.json"
cp "$work/host.json" "$work/host.before"
run "${neutral[@]}" --defaults "$work/host.json" --host $'caf\xe9' --samples 1
[ "$status" -eq 2 ] || fail "a host that is not UTF-8 gave status $status"
expect_message "trevan: invalid host 'caf\\xe9': not valid UTF-8 text"
cmp -s "$work/host.json" "$work/host.before" || fail "the settings changed: $(cat "$work/host.json")"

# 5. A linked settings file stays a link, and its target gets the settings; temporary files
#    of runs that were killed go, those of a live run stay.
mkdir "$work/dotfiles"
echo '{"hostPort": 7000}' > "$work/dotfiles/trevan.json"
ln -s dotfiles/trevan.json "$work/linked.json"
sh -c 'exit 0' & dead=$!; wait "$dead"
touch "$work/dotfiles/trevan.json.tmp-$dead" "$work/dotfiles/trevan.json.tmp-$$"
run "${neutral[@]}" --defaults "$work/linked.json" --port 7001 --samples 1
[ "$status" -eq 0 ] || fail "a linked settings file gave status $status"
[ -L "$work/linked.json" ] || fail "the link was replaced by a file"
grep -q '"hostPort": 7001' "$work/dotfiles/trevan.json" || fail "the target was not written: $(cat "$work/dotfiles/trevan.json")"
[ ! -e "$work/dotfiles/trevan.json.tmp-$dead" ] || fail "the temporary file of an ended run is still there"
[ -e "$work/dotfiles/trevan.json.tmp-$$" ] || fail "the temporary file of a live run was removed"

# 6. Replay files: a FIFO is refused at once; a byte-order mark is skipped; a number too
#    small to tell from zero is named as such.
mkfifo "$work/tilt.fifo"
run --headless --defaults "$work/r.json" --accelerometer "replay:$work/tilt.fifo" --samples 1
[ "$status" -eq 2 ] || fail "a FIFO as the replay file gave status $status"
expect_message "$work/tilt.fifo: not a regular file (a pipe or a device), not a recording"
printf '\xef\xbb\xbf0,0,-1\r\n' > "$work/bom.csv"
run --headless --defaults "$work/r.json" --accelerometer "replay:$work/bom.csv" --samples 2
[ "$status" -eq 0 ] || fail "a replay file with a byte-order mark gave status $status: $(cat "$work/err")"
printf '0,1e-400,-1\n' > "$work/tiny.csv"
run --headless --defaults "$work/r.json" --accelerometer "replay:$work/tiny.csv" --samples 2
[ "$status" -eq 2 ] || fail "1e-400 gave status $status"
expect_message "tiny.csv:1: the y value '1e-400' is too close to zero for a number (write 0)"

# 7. A sensor attribute that never answers stalls nothing: the failure is logged, and
#    SIGTERM ends the run with the settings written.
dev="$work/iio/iio:device0"
mkdir -p "$dev"
echo 0.0095768 > "$dev/in_accel_scale"; echo 0 > "$dev/in_accel_y_raw"; echo 0 > "$dev/in_accel_z_raw"
mkfifo "$dev/in_accel_x_raw"
timeout -s KILL 20 "$trevan" --headless --defaults "$work/iio.json" --accelerometer "iio:$work/iio" \
  2> "$work/err" > /dev/null &
app=$!
pids+=("$app")
# Once the failure is logged the program is in its run loop (a loaded machine may take a while).
wait_until 15 grep -q "no samples until it recovers" "$work/err" ||
  fail "the sensor's FIFO attribute was not reported: $(cat "$work/err")"
kill -TERM "$app"
status=0; wait "$app" || status=$?
[ "$status" -eq 0 ] || fail "with a FIFO among the sensor's attributes SIGTERM gave status $status"
expect_message "in_accel_x_raw is not a regular file; no samples until it recovers"
grep -q '"tilt_hold"' "$work/iio.json" || fail "the settings were not written at the end: $(cat "$work/iio.json" 2>&1)"
echo "hostile files: ok"
