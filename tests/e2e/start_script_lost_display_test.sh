#!/usr/bin/env bash
# The X server goes away (a crashed desktop, a dropped forwarded connection)
# while a white brush stroke on an opened photo is unsaved: the program ends,
# and the stroke is in the photo's side file, with exit status 0. Then the
# same on a full drive: the stroke is kept aside in the user's data folder,
# standard error says where, and the exit status is 3. Mounting the full
# drive needs the right to mount a tmpfs; without it that half is skipped.
# Each time the program leaves nothing of its own in the temporary folder.
# Usage: start_script_lost_display_test.sh <source dir> <build dir>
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
  [ "$mounted" -eq 1 ] && umount -l "$work/full" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world start-script-lost-display-test
kept_folder="$XDG_DATA_HOME/Kestrune/Veltrim/unsaved"
# The program's temporary folders (its settings' copies among them) go to a
# folder of the test's own, which is empty again after each end.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

fail() {
  echo "FAIL: $*"
  echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 60
  echo "--- standard error:"; tail -n 20 "$work/err.log"
  exit 1
}

# lose_display_with_a_stroke <photo>: the program on its own X server with
# the photo and a white stroke, then the X server killed; sets status to the
# script's exit status.
lose_display_with_a_stroke() {
  start_xvfb
  start_with_a_stroke "$1"
  kill -KILL "$xvfb_pid"
  xvfb_pid=""
  wait_for_session_end 120 || fail "the program did not end after its display went"
  left=$(ls -A "$TMPDIR" | grep -i '^veltrim' || true)
  [ -z "$left" ] || fail "left in the temporary folder after the display went: $left"
}

# A drive with room: the side file takes the stroke.
mkdir -p "$work/photos"
photo="$work/photos/mug.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"
side_file="$work/photos/mug.brush"
lose_display_with_a_stroke "$photo"
[ "$status" -eq 0 ] || fail "status $status after the display went, not 0 (the side file written)"
[ -s "$side_file" ] || fail "no side file after the display went"
painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$side_file" 255)
[ "$painted" -gt 100 ] || fail "the stroke is not in the side file ($painted white brush samples)"
echo "side file: $painted white brush samples"

# A full drive: the stroke is kept aside, and the status says so.
mkdir -p "$work/full"
if ! mount -t tmpfs -o size=4m tmpfs "$work/full" 2>/dev/null; then
  echo "PASS (a tmpfs cannot be mounted here: the full drive was not tried)"
  exit 0
fi
mounted=1
photo="$work/full/cup.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/cup.pgm"
side_file="$work/full/cup.brush"
dd if=/dev/zero of="$work/full/filler" bs=64k 2>/dev/null || true
lose_display_with_a_stroke "$photo"
[ "$status" -eq 3 ] || fail "status $status after the display went on a full drive, not 3 (edits kept aside)"
[ ! -s "$side_file" ] || fail "a side file on the full drive"
kept=$(ls "$kept_folder"/cup.png-vfp1-*.brush 2>/dev/null | head -n 1 || true)
[ -n "$kept" ] || fail "no kept edits in $kept_folder"
grep -qF "they were kept in \"$kept\"" "$work/err.log" || fail "standard error does not say where the edits are"
painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$kept" 255)
[ "$painted" -gt 100 ] || fail "the stroke is not in the kept edits ($painted white brush samples)"
echo "PASS ($painted white brush samples kept aside)"
