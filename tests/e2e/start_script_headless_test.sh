#!/usr/bin/env bash
# The start script without a display: its first line says the program runs on
# a virtual screen and how to reach it, then the program starts there and
# reaches the stand-in service. TERM to the script ends the program, the
# virtual X server and the service: nothing of the run is left. Usage: start_script_headless_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d)
session=""
cleanup() {
  # The script and everything it started share the session of its own.
  [ -n "$session" ] && kill -- "-$session" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world start-script-headless-test
unset DISPLAY

setsid "$source_dir/scripts/start-veltrim" "$build_dir" > "$work/run.log" 2>&1 &
session=$!

fail() { echo "FAIL: $*"; echo "--- output:"; cat "$work/run.log"; exit 1; }
for _ in $(seq 1 1200); do
  grep -q "ML Integration status chaged to: 1" "$work/run.log" && break
  kill -0 "$session" 2>/dev/null || fail "the script ended"
  sleep 0.1
done
grep -q "ML Integration status chaged to: 1" "$work/run.log" || fail "the program never reached the service"
first=$(head -n 1 "$work/run.log")
for words in "no display" "virtual screen" "--enable-remote" "desktop session"; do
  [[ "$first" == *"$words"* ]] || fail "the first line does not say '$words': $first"
done

kill -TERM "$session"
for _ in $(seq 1 1200); do
  kill -0 "$session" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$session" 2>/dev/null && fail "the script did not end after TERM"
for _ in $(seq 1 200); do
  pgrep -s "$session" > /dev/null || break
  sleep 0.1
done
pgrep -s "$session" > /dev/null && fail "left running after TERM: $(pgrep -a -s "$session")"
echo "PASS"
