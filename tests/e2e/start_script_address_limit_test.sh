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

source "$source_dir/tests/e2e/stroke_kept_world.sh"
stroke_kept_world start-script-address-limit-test
settings="$XDG_CONFIG_HOME/Kestrune/Veltrim.conf"
start_xvfb
for run in $(seq 1 "$runs"); do
  auto=$([ $((run % 2)) -eq 0 ] && echo true || echo false)
  attempt_words="run $run of $runs, Auto Calculate $auto"
  rm -f "$side_file"
  printf '[General]\nauto_ai_mask=%s\n' "$auto" > "$settings"
  start_with_a_stroke "$photo" "prlimit --as=$((2 << 30))"
  kill -TERM "$session"
  wait_for_session_end 120 || fail "the program did not end at the stop"
  ! grep -q "terminate called" "$work/err.log" || fail "the program aborted"
  stroke_kept "at the stop"
  echo "run $run (Auto Calculate $auto): status 0, $painted white brush samples in the side file"
done
echo "PASS ($runs of $runs runs under a 2 GiB address-space limit)"
