#!/usr/bin/env bash
# Stopping the start script from outside: a white brush stroke on an opened
# photo, then TERM to the script. The program closes its window as the user
# would, so the stroke reaches the photo's side file, and no process of the
# run (script, program, stand-in service) is left.
# Usage: start_script_stop_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d)
session=""
cleanup() {
  [ -n "$session" ] && kill -KILL -- "-$session" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world start-script-stop-test
mkdir -p "$work/photos"
photo="$work/photos/mug.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"
side_file="$work/photos/mug.brush"

start_xvfb

fail() {
  echo "FAIL: $*"
  echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 60
  echo "--- standard error:"; tail -n 20 "$work/err.log"
  exit 1
}
left_in_session() { pgrep -s "$session" > /dev/null; }

# The script and everything it starts share a session of their own.
start_with_a_stroke "$photo"
[ ! -e "$side_file" ] || fail "the side file was written before the stop"

kill -TERM "$session"
wait_until 120 eval '! kill -0 "$session" 2>/dev/null' || fail "the script did not end after TERM"
status=0
wait "$session" || status=$?
wait_until 20 eval '! left_in_session' || fail "left running: $(pgrep -a -s "$session")"
logged "Signal 15: closing the window." || fail "the program was not told to close"
[ -s "$side_file" ] || fail "no side file after the stop"
painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$side_file" 255)
[ "$painted" -gt 100 ] || fail "the stroke is not in the side file ($painted white brush samples)"
echo "PASS (script status $status, $painted white brush samples)"
