#!/usr/bin/env bash
# The X server ends as it does when its session closes (SIGTERM: it closes
# its clients one by one) at a random moment 0 to 1 s after a white brush
# stroke that the program has handled: every time, the program ends with
# status 0 and the stroke is in the photo's side file. Tries: $1 of them
# (VELTRIM_DISPLAY_END_TRIES overrides; 20 by default).
# Usage: start_script_display_ends_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
tries=${VELTRIM_DISPLAY_END_TRIES:-20}

work=$(mktemp -d)
session=""
cleanup() {
  [ -n "$session" ] && kill -KILL -- "-$session" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill -KILL "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world start-script-display-ends-test
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

try=0
fail() {
  echo "FAIL (try $try of $tries): $*"
  echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 40
  echo "--- standard error:"; tail -n 20 "$work/err.log"
  exit 1
}

mkdir -p "$work/photos"
photo="$work/photos/mug.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"
side_file="$work/photos/mug.brush"
for try in $(seq 1 "$tries"); do
  rm -f "$side_file"
  start_xvfb
  start_with_a_stroke "$photo"
  delay=$("$python" -c 'import random; print(f"{random.uniform(0, 1):.2f}")')
  sleep "$delay"
  kill -TERM "$xvfb_pid"
  xvfb_pid=""
  wait_for_session_end 120 || fail "the program did not end after its display went"
  [ "$status" -eq 0 ] || fail "status $status when the display ended $delay s after the stroke, not 0"
  [ -s "$side_file" ] || fail "no side file when the display ended $delay s after the stroke"
  painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$side_file" 255)
  [ "$painted" -gt 100 ] || fail "the stroke is not in the side file ($painted white brush samples)"
  echo "try $try: the display ended $delay s after the stroke; side file $(sha1sum < "$side_file" | cut -c1-12), $painted white brush samples"
done
echo "PASS ($tries of $tries strokes kept)"
