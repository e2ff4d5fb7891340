#!/usr/bin/env bash
# The X server stops answering (a hung remote display: here a stopped Xvfb)
# while a white brush stroke on an opened photo is unsaved, then TERM to the
# start script: the program ends within seconds all the same. With room on
# the photo's drive, the stroke is in the photo's side file, nothing is kept
# aside and the exit status is 0, whether the window's own close or the stop
# beside it wrote the side file. With the drive full, the stroke is kept
# aside and the exit status is 3 (that road needs the right to mount a tmpfs;
# without it, it is left out).
# Usage: start_script_hung_display_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d)
session=""
mounted=0
cleanup() {
  [ -n "$session" ] && kill -KILL -- "-$session" 2>/dev/null || true
  if [ -n "${xvfb_pid:-}" ]; then
    kill -CONT "$xvfb_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  [ "$mounted" -eq 1 ] && umount -l "$work/full" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world start-script-hung-display-test
kept_folder="$XDG_DATA_HOME/Kestrune/Veltrim/unsaved"

fail() {
  echo "FAIL: $*"
  echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 60
  echo "--- standard error:"; tail -n 20 "$work/err.log"
  exit 1
}

# stop_while_hung <photo> [<drive to fill>]: a stroke on the photo (the drive
# filled after it, when named), the display stopped, then TERM; sets status
# and took (seconds from TERM to the end).
stop_while_hung() {
  local photo=$1
  start_xvfb
  start_with_a_stroke "$photo"
  [ ! -e "${photo%.*}.brush" ] || fail "the side file was written before the stop"
  if [ -n "${2:-}" ]; then
    dd if=/dev/zero of="$2/filler" bs=64k 2>/dev/null || true
    [ "$(df --output=avail -B1 "$2" | tail -n 1)" -lt 65536 ] || fail "the drive did not fill"
  fi
  kill -STOP "$xvfb_pid"
  # The window's thread meets the stopped server at its next round trip,
  # which may come before or after its close placed the side file.
  sleep 1
  kill -TERM "$session"
  local stopped
  stopped=$(date +%s)
  # Far beyond the stop's grace, far below a display that answers again.
  wait_for_session_end 30 || fail "the program did not end within 30 s of TERM while its display did not answer"
  took=$(( $(date +%s) - stopped ))
  kill -KILL "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
}

mkdir -p "$work/photos"
photo="$work/photos/mug.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"
side_file="$work/photos/mug.brush"
stop_while_hung "$photo"
[ "$status" -eq 0 ] || fail "status $status, not 0 (the side file written)"
[ -s "$side_file" ] || fail "no side file after the stop"
painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$side_file" 255)
[ "$painted" -gt 100 ] || fail "the stroke is not in the side file ($painted white brush samples)"
kept=$(ls "$kept_folder" 2>/dev/null || true)
[ -z "$kept" ] || fail "edits kept aside though the side file holds them: $kept"
! grep -qF "kept in" "$work/err.log" || fail "standard error says edits were kept aside"
how="the window's close wrote it"
logged "A stop, and the X display does not answer" && how="the stop beside the window wrote it"
logged "it is taken as seen" && how="the window's close placed it, the stop beside the window took it as the window's"
echo "room on the drive: ended ${took} s after TERM, $painted white brush samples in the side file ($how)"

mkdir -p "$work/full"
if ! mount -t tmpfs -o size=4m tmpfs "$work/full" 2>/dev/null; then
  echo "PASS (the full drive left out: a tmpfs cannot be mounted here)"
  exit 0
fi
mounted=1
photo="$work/full/cup.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/cup.pgm"
stop_while_hung "$photo" "$work/full"
[ "$status" -eq 3 ] || fail "status $status on the full drive, not 3 (the edits kept aside)"
[ ! -s "$work/full/cup.brush" ] || fail "a side file on the full drive"
kept=$(ls "$kept_folder"/cup.png-vfp1-*.brush 2>/dev/null | head -n 1 || true)
[ -n "$kept" ] || fail "no kept edits in $kept_folder"
grep -qF "they were kept in \"$kept\"" "$work/err.log" || fail "standard error does not say where the edits are"
painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$kept" 255)
[ "$painted" -gt 100 ] || fail "the stroke is not in the kept edits ($painted white brush samples)"
echo "PASS (full drive: ended ${took} s after TERM, $painted white brush samples in the kept edits)"
