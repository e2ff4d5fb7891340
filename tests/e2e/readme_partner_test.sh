#!/usr/bin/env bash
# The README's partner program, taken from the README itself (its C++ block
# and its build line, under "Driving it from another program"), so that the
# README cannot drift from the build: the line is run as the README gives
# it, in a folder laid out as the repository after ./run.sh (the sources'
# toolkit/ and this build as build/release); the program it builds then has
# a running Veltrim (started with --enable-remote) cut out a made photo into
# a folder, and the cut-out must be there. Skips when no C++ compiler is
# installed.
# Usage: readme_partner_test.sh <source dir> <build dir>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x
source_dir=$(realpath "$1")
build_dir=$(realpath "$2")
command -v g++ > /dev/null || { echo "SKIP: no C++ compiler"; exit 77; }

fail() { echo "FAIL: $*"; [ -f "$work/run.log" ] && { echo "--- output:"; grep -v '^ \|<-' "$work/run.log" | tail -n 40; }; exit 1; }
source "$source_dir/tests/e2e/script_world.sh"
script_work_folder
script_world readme-partner

# The section's first C++ block, and the line of its first shell block that
# builds partner.cpp.
section() { awk '/^## Driving it from another program/ { on = 1; next } /^## / { on = 0 } on' "$source_dir/README.md"; }
block() { section | awk -v kind="$1" '$0 == "```" kind { on = 1; next } on && /^```/ { exit } on'; }
repo="$work/repo"
mkdir -p "$repo/build"
ln -s "$source_dir/toolkit" "$repo/toolkit"
ln -s "$build_dir" "$repo/build/release"
block cpp > "$repo/partner.cpp"
grep -q "zev.veltrim.ipc" "$repo/partner.cpp" || fail "no partner program in the README"
build_line=$(block sh | grep -m 1 "partner.cpp") || fail "no build line for partner.cpp in the README"
# Against a sanitized build the partner takes the sanitizers' runtime too.
if grep -q '^VELTRIM_SANITIZE:BOOL=ON' "$build_dir/CMakeCache.txt" 2>/dev/null; then
  build_line="$build_line -fsanitize=address,undefined"
fi
echo "$build_line"
# The test's program listens on an endpoint of its own.
sed -i "s/\"zev\.veltrim\.ipc\"/\"$VELTRIM_REMOTE_ENDPOINT\"/" "$repo/partner.cpp"
(cd "$repo" && eval "$build_line") || fail "the README's build line failed"
[ -x "$repo/partner" ] || fail "the build line made no ./partner"

mkdir -p "$work/photos" "$work/cutouts"
"$python" "$source_dir/scripts/make-sample-photo" "$work/photos/shoe.png"
start_xvfb
"$source_dir/scripts/start-veltrim" "$build_dir" --enable-remote > "$work/run.log" 2>&1 &
script_pid=$!
wait_until 120 logged "ML Integration status chaged to: 1" || fail "the program never reached the service"
# The channel listens once the window is up; the partner connects once.
for _ in $(seq 1 60); do
  if (cd "$repo" && timeout 120 ./partner "$work/photos/shoe.png" "$work/cutouts") > "$work/partner.log" 2>&1; then
    break
  fi
  grep -q "does not listen" "$work/partner.log" || { cat "$work/partner.log"; fail "the partner failed"; }
  sleep 1
done
cat "$work/partner.log"
grep -q "^saved into" "$work/partner.log" || fail "the partner never got through"
# The README says the program prints its own line and nothing else.
[ "$(cat "$work/partner.log")" = "saved into $work/cutouts" ] ||
  fail "the partner printed more than its own line"
output="$work/cutouts/shoe_vt_transparent_background.png"
[ -s "$output" ] || fail "no cut-out at $output: $(ls "$work/cutouts")"

# Relative paths are the partner's own: they are resolved against its
# working folder, never the program's, and it says where the cut-out went.
"$python" "$source_dir/scripts/make-sample-photo" "$work/photos/boot.png"
mkdir -p "$work/rel-out"
(cd "$work" && timeout 120 ./repo/partner photos/boot.png rel-out) > "$work/partner-relative.log" 2>&1 ||
  { cat "$work/partner-relative.log"; fail "the partner failed with relative paths"; }
[ "$(cat "$work/partner-relative.log")" = "saved into $work/rel-out" ] ||
  fail "the partner with relative paths printed: $(cat "$work/partner-relative.log")"
relative_output="$work/rel-out/boot_vt_transparent_background.png"
[ -s "$relative_output" ] || fail "no cut-out at $relative_output: $(ls "$work/rel-out")"
