#!/usr/bin/env bash
# Builds Veltrim in Release and starts it. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps

build_dir=build/release
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRIM_BUILD_TESTS=OFF -DVELTRIM_BUILD_BENCH=OFF > /dev/null
cmake --build "$build_dir" -j"$(nproc)"

exec ./scripts/start-veltrim "$build_dir" "$@"
