#!/usr/bin/env bash
# Stopping the start script while the photo's drive is full: a white brush
# stroke on an opened photo, the drive filled, then TERM to the script. The
# side file cannot be written, so the stroke goes to the kept edits in the
# user's data folder, standard error says where, and the script ends with the
# program's status 3. The next start with the photo asks whether to use the
# kept edits; Enter uses them, and the next stop writes them to the side file
# and removes the kept file. Needs the right to mount a tmpfs (exit 77 skips).
# Usage: start_script_stop_full_drive_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d)
session=""
mounted=0
cleanup() {
  [ -n "$session" ] && kill -KILL -- "-$session" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ "$mounted" -eq 1 ] && umount -l "$work/photos" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world start-script-stop-full-drive-test
mkdir -p "$work/photos"
if ! mount -t tmpfs -o size=4m tmpfs "$work/photos" 2>/dev/null; then
  echo "SKIP: a tmpfs cannot be mounted here"
  exit 77
fi
mounted=1
photo="$work/photos/mug.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"
side_file="$work/photos/mug.brush"
kept_folder="$XDG_DATA_HOME/Kestrune/Veltrim/unsaved"

start_xvfb

fail() {
  echo "FAIL: $*"
  echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 60
  echo "--- standard error:"; tail -n 20 "$work/err.log"
  exit 1
}
left_in_session() { pgrep -s "$session" > /dev/null; }
# Starts the script with the photo in a session of its own.
start() {
  setsid "$source_dir/scripts/start-veltrim" "$build_dir" "$photo" > "$work/run.log" 2> "$work/err.log" &
  session=$!
}
# TERM to the script; sets status to its exit status.
stop() {
  kill -TERM "$session"
  wait_until 120 eval '! kill -0 "$session" 2>/dev/null' || fail "the script did not end after TERM"
  status=0
  wait "$session" || status=$?
  wait_until 20 eval '! left_in_session' || fail "left running: $(pgrep -a -s "$session")"
  session=""
}

start_with_a_stroke "$photo"
[ ! -e "$side_file" ] || fail "the side file was written before the stop"
# The drive fills up.
dd if=/dev/zero of="$work/photos/filler" bs=64k 2>/dev/null || true
[ "$(df --output=avail -B1 "$work/photos" | tail -n 1)" -lt 65536 ] || fail "the drive did not fill"

stop
[ "$status" -eq 3 ] || fail "script status $status, not 3 (edits not in their side file)"
logged "Signal 15: closing the window." || fail "the program was not told to close"
[ ! -s "$side_file" ] || fail "a side file on the full drive"
kept=$(ls "$kept_folder"/mug.png-vfp1-*.brush 2>/dev/null | head -n 1 || true)
[ -n "$kept" ] || fail "no kept edits in $kept_folder"
grep -qF "they were kept in \"$kept\"" "$work/err.log" || fail "standard error does not say where the edits are"
painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$kept" 255)
[ "$painted" -gt 100 ] || fail "the stroke is not in the kept edits ($painted white brush samples)"

# Room again: the next start asks, and Enter uses the kept edits.
rm -f "$work/photos/filler"
start
box=$(timeout 120 xdotool search --sync --onlyvisible --name "Kept edits: mug.png" | head -n 1) || fail "no question about the kept edits"
xdotool windowfocus --sync "$box"
xdotool key Return
timeout 120 xdotool search --sync --onlyvisible --class Veltrim > /dev/null || fail "no window"
wait_until 120 logged "are shown as its unsaved edits" || fail "the kept edits were not used"
stop
[ "$status" -eq 0 ] || fail "script status $status after a stop that wrote the side file"
[ -s "$side_file" ] || fail "no side file after the second stop"
painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$side_file" 255)
[ "$painted" -gt 100 ] || fail "the stroke is not in the side file ($painted white brush samples)"
[ ! -e "$kept" ] || fail "the kept edits stay after the side file took them"
echo "PASS ($painted white brush samples)"
