#!/usr/bin/env bash
# Builds Veltrim and runs every test through ctest.
#   ./test.sh               Release build, all tests
#   ./test.sh --sanitize    Debug build with AddressSanitizer and UndefinedBehaviorSanitizer
#   ./test.sh --fuzz        clang build of the libFuzzer targets, each run for FUZZ_SECONDS (60)
# Further arguments go to ctest (for example -R Json).
set -euo pipefail
cd "$(dirname "$0")"

mode=release
if [ "${1:-}" = "--sanitize" ]; then mode=sanitize; shift; fi
if [ "${1:-}" = "--fuzz" ]; then mode=fuzz; shift; fi

./scripts/install-deps

jobs="${VELTRIM_JOBS:-$(nproc)}"
# A new build folder is generated for Ninja: it starts a library's sources
# while the libraries beneath it are still being archived, and spends less
# than make between steps. A folder made before keeps the generator it has.
generator=()
new_build_folder() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja > /dev/null; then
    generator=(-G Ninja)
  fi
}
case "$mode" in
  release)
    build_dir=build/test
    new_build_folder "$build_dir"
    cmake "${generator[@]}" -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELTRIM_BUILD_TESTS=ON > /dev/null
    ;;
  sanitize)
    build_dir=build/sanitize
    new_build_folder "$build_dir"
    # Set before configuring: tools built here run during the build, and the
    # art tool's leaks at exit are of no interest.
    export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    cmake "${generator[@]}" -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DVELTRIM_SANITIZE=ON -DVELTRIM_BUILD_BENCH=OFF > /dev/null
    ;;
  fuzz)
    build_dir=build/fuzz
    new_build_folder "$build_dir"
    CC=clang CXX=clang++ cmake "${generator[@]}" -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRIM_FUZZ=ON \
      -DVELTRIM_BUILD_BENCH=OFF > /dev/null
    cmake --build "$build_dir" -j"$jobs" --target veltrim_fuzzers
    seconds="${FUZZ_SECONDS:-60}"
    status=0
    for fuzzer in "$build_dir"/fuzz/*_fuzz; do
      [ -x "$fuzzer" ] || continue
      name="$(basename "$fuzzer")"
      corpus="$build_dir/fuzz/corpus/$name"
      mkdir -p "$corpus"
      seeds="tests/fuzz/seeds/$name"
      echo "fuzzing $name for ${seconds}s"
      if [ -d "$seeds" ]; then
        "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "$seeds" || status=1
      else
        "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" || status=1
      fi
    done
    exit $status
    ;;
esac

cmake --build "$build_dir" -j"$jobs"
export QT_QPA_PLATFORM=offscreen
# ctest starts the tests that took longest last time first. A fresh build
# folder has no such times, and a long test started last would run alone at
# the end: it gets the times of the longest tests from tests/test_costs.txt.
costs="$build_dir/Testing/Temporary/CTestCostData.txt"
if [ ! -s "$costs" ]; then
  mkdir -p "$(dirname "$costs")"
  cp tests/test_costs.txt "$costs"
fi
# Twice as many tests at once as build jobs: most tests wait on child
# processes, X servers and timers for part of their time, and on two busy
# cores four at once took two thirds of the time two did; eight at once took
# longer than four and two tests failed (bench/README.md, "CI on two
# cores"). VELTRIM_TEST_JOBS sets another number.
test_jobs="${VELTRIM_TEST_JOBS:-$((jobs * 2))}"
# A suite's cases run in one process (cmake/veltrim_test_suites.cmake): the
# output of a failed suite keeps its start and its end, where GoogleTest
# names the failed cases, however long it is.
ctest --test-dir "$build_dir" --output-on-failure --test-output-truncation middle -j"$test_jobs" "$@"
