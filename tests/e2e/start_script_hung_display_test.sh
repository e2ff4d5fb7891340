#!/usr/bin/env bash
# The X server stops answering (a hung remote display: here a stopped Xvfb)
# while a white brush stroke on an opened photo is unsaved, then TERM to the
# start script: the program ends within seconds all the same, the stroke in
# the photo's side file and the exit status 0.
# Usage: start_script_hung_display_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d)
session=""
cleanup() {
  [ -n "$session" ] && kill -KILL -- "-$session" 2>/dev/null || true
  if [ -n "${xvfb_pid:-}" ]; then
    kill -CONT "$xvfb_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world start-script-hung-display-test

fail() {
  echo "FAIL: $*"
  echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 60
  echo "--- standard error:"; tail -n 20 "$work/err.log"
  exit 1
}

mkdir -p "$work/photos"
photo="$work/photos/mug.png"
python3 "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"
side_file="$work/photos/mug.brush"
start_xvfb
start_with_a_stroke "$photo"
[ ! -e "$side_file" ] || fail "the side file was written before the stop"

kill -STOP "$xvfb_pid"
kill -TERM "$session"
stopped=$(date +%s)
# Far beyond the stop's grace, far below a display that answers again.
wait_for_session_end 30 || fail "the program did not end within 30 s of TERM while its display did not answer"
took=$(( $(date +%s) - stopped ))
[ "$status" -eq 0 ] || fail "status $status, not 0 (the side file written)"
[ -s "$side_file" ] || fail "no side file after the stop"
painted=$(python3 "$source_dir/tests/e2e/png_samples.py" "$side_file" 255)
[ "$painted" -gt 100 ] || fail "the stroke is not in the side file ($painted white brush samples)"
echo "PASS (ended ${took} s after TERM, $painted white brush samples)"
