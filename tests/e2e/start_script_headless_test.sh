#!/usr/bin/env bash
# The start script without a display: its first line says the program runs on
# a virtual screen and how to reach it, then the program starts there and
# reaches the stand-in service. Usage: start_script_headless_test.sh <source dir> <build dir>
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
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/Kestrune" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY DISPLAY

read -r seg_port shadow_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
cat > "$XDG_CONFIG_HOME/Kestrune/veltrim.json" <<JSON
{"ml": {"connection_string": "direct+tcp://127.0.0.1/CarBackgroundRemovalWithShadowGen",
        "network_ports": {"CarSegNet": $seg_port, "CarShadowGenNet": $shadow_port}}}
JSON
export VELTRIM_STANDIN_ARGS="--port CarSegNet=$seg_port --port CarShadowGenNet=$shadow_port"
export VELTRIM_REMOTE_ENDPOINT="veltrim.start-script-headless-test.$$"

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
echo "PASS"
