#!/usr/bin/env bash
# Builds the benchmarks in Release and runs each of them. Arguments go to every
# benchmark (for example --benchmark_filter=Png).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps
./scripts/install-bench-deps

build_dir=build/bench
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRIM_BUILD_TESTS=OFF -DVELTRIM_BUILD_BENCH=ON > /dev/null
cmake --build "$build_dir" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
for benchmark in "$build_dir"/bench/*; do
  [ -f "$benchmark" ] && [ -x "$benchmark" ] || continue
  echo "== $(basename "$benchmark")"
  "$benchmark" "$@"
done
