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

source "$source_dir/tests/e2e/stroke_kept_world.sh"
stroke_kept_world start-script-display-ends-test

for try in $(seq 1 "$tries"); do
  attempt_words="try $try of $tries"
  rm -f "$side_file"
  start_xvfb
  start_with_a_stroke "$photo"
  delay=$("$python" -c 'import random; print(f"{random.uniform(0, 1):.2f}")')
  sleep "$delay"
  kill -TERM "$xvfb_pid"
  xvfb_pid=""
  wait_for_session_end 120 || fail "the program did not end after its display went"
  stroke_kept "when the display ended $delay s after the stroke"
  echo "try $try: the display ended $delay s after the stroke; side file $(sha1sum < "$side_file" | cut -c1-12), $painted white brush samples"
done
echo "PASS ($tries of $tries strokes kept)"
