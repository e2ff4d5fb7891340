#!/usr/bin/env bash
# The program started under an inherited address-space limit of 2 GiB
# ("prlimit --as", a shell's "ulimit -v"), where threads beyond the first
# few find no room for their stacks: ten times, half of them with Auto
# Calculate on, it opens a photo, paints it, takes a white brush stroke and
# ends at a stop with status 0 and the stroke in the side file; it never
# aborts ("terminate called ...").
# Usage: start_script_address_limit_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
runs=${VELTRIM_ADDRESS_LIMIT_RUNS:-10}
if grep -q '^VELTRIM_SANITIZE:BOOL=ON$' "$build_dir/CMakeCache.txt" 2> /dev/null; then
  echo "SKIP: the address sanitizer's shadow memory passes any address-space limit"
  exit 77
fi

work=$(mktemp -d)
session=""
cleanup() {
  [ -n "$session" ] && kill -KILL -- "-$session" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill -KILL "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
source "$source_dir/tests/e2e/script_world.sh"
script_world start-script-address-limit-test
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

run=0
fail() {
  echo "FAIL (run $run of $runs, Auto Calculate ${auto:-}): $*"
  echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 40
  echo "--- standard error:"; tail -n 20 "$work/err.log"
  exit 1
}

mkdir -p "$work/photos"
photo="$work/photos/mug.png"
"$python" "$source_dir/scripts/make-sample-photo" "$photo" --truth "$work/mug.pgm"
side_file="$work/photos/mug.brush"
settings="$XDG_CONFIG_HOME/Kestrune/Veltrim.conf"
start_xvfb
for run in $(seq 1 "$runs"); do
  auto=$([ $((run % 2)) -eq 0 ] && echo true || echo false)
  rm -f "$side_file"
  printf '[General]\nauto_ai_mask=%s\n' "$auto" > "$settings"
  start_with_a_stroke "$photo" "prlimit --as=$((2 << 30))"
  kill -TERM "$session"
  wait_for_session_end 120 || fail "the program did not end at the stop"
  ! grep -q "terminate called" "$work/err.log" || fail "the program aborted"
  [ "$status" -eq 0 ] || fail "status $status at the stop, not 0"
  [ -s "$side_file" ] || fail "no side file after the stop"
  painted=$("$python" "$source_dir/tests/e2e/png_samples.py" "$side_file" 255)
  [ "$painted" -gt 100 ] || fail "the stroke is not in the side file ($painted white brush samples)"
  echo "run $run (Auto Calculate $auto): status 0, $painted white brush samples in the side file"
done
echo "PASS ($runs of $runs runs under a 2 GiB address-space limit)"
