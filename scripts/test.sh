#!/usr/bin/env bash
# Builds and runs every test: the suite in Release (then the Windows player, cross-built, under
# Wine) and under AddressSanitizer with UndefinedBehaviorSanitizer (the folders with vector forms
# there again with those masked off),
# damaged copies of a few videos through the sanitized vexa, the threaded tests under
# ThreadSanitizer, and each fuzz target for a bounded time (FUZZ_SECONDS each, default 30, as many
# side by side as there are cores).
set -euo pipefail
cd "$(dirname "$0")/.."
export VEXA_PLATFORM=sim
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
# Each phase's heading says how long the run has taken so far.
phase() { echo "== $* (at $((SECONDS / 60))m$((SECONDS % 60))s)"; }

for config in release asan; do
  phase "$config build"
  scripts/build.sh "$config"
  phase "$config tests"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "build/$config" --output-on-failure -j "$jobs" | tee -a "$summary"
  if [ "$config" = release ]; then
    phase "windows build, and its checks under Wine"
    scripts/build.sh windows vexaplay
    tests/wine/run.sh build/windows/src/vexaplay.exe build/release/src/vexa build/windows/wine \
      build/release/tests/help_block
  fi
done
# Once more with every vector form masked off, so that the plain code runs throughout: the
# folders that have vector forms.
phase "asan tests, plain code (VEXA_CPU_MASK=0)"
VEXA_CPU_MASK=0 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs" -L '^(audio|convert|encoder|simd|video)$' \
  | tee -a "$summary"

phase "damaged files"
tests/damaged_files.sh build/asan/src/vexa

phase "tsan build"
threaded=$(sed -n 's/^set(VEXA_THREADED_TEST_DIRS \(.*\))$/\1/p' tests/CMakeLists.txt)
targets=()
for dir in $threaded; do
  [ -n "$(ls tests/"$dir"/*.cpp 2>/dev/null)" ] && targets+=("${dir}_tests")
done
scripts/build.sh tsan "${targets[@]}"
phase "tsan tests (threaded)"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threaded \
  --no-tests=ignore | tee -a "$summary"

phase "fuzz targets"
fuzz_targets=()
for source in fuzz/*_fuzz.cpp; do fuzz_targets+=("$(basename "$source" .cpp)"); done
scripts/build.sh fuzz "${fuzz_targets[@]}"
FUZZ_SECONDS=$fuzz_seconds scripts/fuzz.sh
passed=$(awk '/tests passed, 0 tests failed out of/ { total += $NF } END { print total + 0 }' \
  "$summary")
phase "all tests passed"
echo "${passed:-0} passed, 0 failed"
