#!/usr/bin/env bash
# Builds Veltrim in Release and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

build_dir=build/release
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRIM_BUILD_TESTS=OFF -DVELTRIM_BUILD_BENCH=OFF > /dev/null
cmake --build "$build_dir" -j"$(nproc)"

# The bundled stand-in of the local machine-learning service, when built.
service="$build_dir/bin/veltrim-ml-standin"
service_pid=""
if [ -x "$service" ]; then
  "$service" &
  service_pid=$!
  trap 'kill "$service_pid" 2>/dev/null || true' EXIT
fi

program="$build_dir/bin/veltrim"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a "$program" "$@"
else
  "$program" "$@"
fi
