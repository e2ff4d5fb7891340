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

# Under X, as a person runs the program: the X server of DISPLAY, else one
# Xvfb for the whole run. Offscreen skips the X and font loading every window
# pays, and only where no X server can be had is it used (the figures say so).
if [ -z "${DISPLAY:-}" ] && [ -z "${VELTRIM_BENCH_UNDER_XVFB:-}" ] && command -v xvfb-run > /dev/null; then
  export VELTRIM_BENCH_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$PWD/$(basename "$0")" "$@"
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "No X server and no xvfb-run: the benchmarks run offscreen." >&2
  export QT_QPA_PLATFORM=offscreen
fi
for benchmark in "$build_dir"/bench/*; do
  [ -f "$benchmark" ] && [ -x "$benchmark" ] || continue
  echo "== $(basename "$benchmark")"
  "$benchmark" "$@"
done
