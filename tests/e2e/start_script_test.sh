#!/usr/bin/env bash
# The start script against a build: the stand-in service starts on free
# ports, the program's window "Kestrune - Veltrim" appears, the program's
# machine-learning client reaches the service, the window closes, and no
# process of either stays. Usage: start_script_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world start-script-test

# Our own X server, so the script finds a display and the window can be found.
start_xvfb

"$source_dir/scripts/start-veltrim" "$build_dir" > "$work/run.log" 2>&1 &
script_pid=$!

fail() { echo "FAIL: $*"; echo "--- output:"; cat "$work/run.log"; exit 1; }
# The shown window carries its title in _NET_WM_NAME, which getwindowname reads.
id=$(timeout 120 xdotool search --sync --onlyvisible --class Veltrim | head -n 1) || fail "no shown window"
[ "$(xdotool getwindowname "$id")" = "Kestrune - Veltrim" ] || fail "no window 'Kestrune - Veltrim'"
program_pid=$(xdotool getwindowpid "$id")
standin_pid=$(pgrep -f "veltrim-ml-standin --port CarSegNet=$seg_port" | head -n 1 || true)
[ -n "$standin_pid" ] || fail "the stand-in service is not running"
grep -q "stand-in service: CarSegNet $seg_port" "$work/run.log" || fail "the script did not report the service's ports"

# The client reports the service ready.
for _ in $(seq 1 300); do
  grep -q "ML Integration status chaged to: 1" "$work/run.log" && break
  sleep 0.1
done
grep -q "ML Integration status chaged to: 1" "$work/run.log" || fail "the program never reached the service"

# The Quit key closes the window as its close button would.
xdotool windowfocus --sync "$id"
xdotool key --clearmodifiers ctrl+q
status=0
for _ in $(seq 1 300); do
  kill -0 "$script_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$script_pid" 2>/dev/null && fail "the script did not end after the window closed"
wait "$script_pid" || status=$?
[ "$status" -eq 0 ] || fail "the script ended with $status"
kill -0 "$standin_pid" 2>/dev/null && fail "the stand-in service outlived the program"
kill -0 "$program_pid" 2>/dev/null && fail "the program outlived its window"
echo "PASS"
