#!/usr/bin/env bash
# The built program under a real X server: it starts, its window is found, the
# Quit key ends it with exit code 0, and the next start restores the window's
# geometry. Usage: program_under_xvfb.sh <program>
set -euo pipefail
[ -n "${TRACE:-}" ] && set -x

if [ "${1:-}" != "--inside" ]; then
  program=$(realpath "$1")
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
  # Without a display to connect to, the program says so and ends as Qt ends
  # a program it cannot start (an abort): no crash, no hang.
  status=0
  env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" DISPLAY=:4711 timeout 60 "$program" > "$home/no_display.log" 2>&1 || status=$?
  if [ "$status" -ne 134 ] || ! grep -q "could not connect to display" "$home/no_display.log"; then
    echo "without a display the program ended with status $status"; cat "$home/no_display.log"; exit 1
  fi
  env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$home/runtime" xvfb-run -a -s "-screen 0 1600x1000x24" "$0" --inside "$program"
  exit $?
fi
program=$2
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
title="Kestrune - Veltrim"

# Starts the program and prints the id of its main window.
start() {
  "$program" > "$HOME/run$1.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 600); do
    id=$(xdotool search --onlyvisible --class Veltrim 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "program ended before showing its window"; cat "$HOME/run$1.log"; exit 1; }
    sleep 0.1
  done
  echo "no window titled '$title'"; exit 1
}

quit() {
  xdotool windowfocus --sync "$id"
  xdotool key --clearmodifiers ctrl+q
  local status=0
  for _ in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$pid" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "exit code $status"; cat "$HOME/run$1.log"; exit 1
  fi
}

geometry() {
  xdotool getwindowgeometry "$id" | sed -n 's/^ *\(Position\|Geometry\): \([0-9,x]*\).*/\2/p' | tr '\n' ' '
}

start 1
name=$(xdotool getwindowname "$id")
[ "$name" = "$title" ] || { echo "window titled '$name', not '$title'"; exit 1; }
xdotool windowmove --sync "$id" 120 90
xdotool windowsize --sync "$id" 1200 700
sleep 0.3
first=$(geometry)
quit 1
grep -q '^window_geometry=' "$XDG_CONFIG_HOME/Kestrune/Veltrim.conf" || { echo "no stored geometry"; exit 1; }

start 2
second=$(geometry)
quit 2
if [ "$first" != "$second" ]; then
  echo "geometry not restored: '$first' then '$second'"; exit 1
fi
echo "window found, quit with 0, geometry '$second' restored"
