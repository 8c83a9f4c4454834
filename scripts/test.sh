#!/usr/bin/env bash
# Builds and runs every test: the suite in Release and under AddressSanitizer with
# UndefinedBehaviorSanitizer, damaged copies of a few videos through the sanitized vexa, the
# threaded tests under ThreadSanitizer, and each fuzz target for a bounded time (FUZZ_SECONDS
# each, default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
export VEXA_PLATFORM=sim
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT

for config in release asan; do
  echo "== $config build"
  scripts/build.sh "$config"
  echo "== $config tests"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "build/$config" --output-on-failure -j "$jobs" | tee -a "$summary"
done

echo "== damaged files"
tests/damaged_files.sh build/asan/src/vexa

echo "== tsan build"
threaded=$(sed -n 's/^set(VEXA_THREADED_TEST_DIRS \(.*\))$/\1/p' tests/CMakeLists.txt)
targets=()
for dir in $threaded; do
  [ -n "$(ls tests/"$dir"/*.cpp 2>/dev/null)" ] && targets+=("${dir}_tests")
done
scripts/build.sh tsan "${targets[@]}"
echo "== tsan tests (threaded)"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L threaded \
  --no-tests=ignore | tee -a "$summary"

echo "== fuzz targets"
scripts/build.sh fuzz
for target in build/fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "-- $name for ${fuzz_seconds}s"
  "$target" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" "${seeds[@]}" 2>&1 |
    grep -E '^(#[0-9]+ *DONE|==[0-9]+==ERROR|SUMMARY|Done)' || true
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz target $name failed"; exit 1; }
done
passed=$(awk '/tests passed, 0 tests failed out of/ { total += $NF } END { print total + 0 }' \
  "$summary")
echo "== all tests passed"
echo "${passed:-0} passed, 0 failed"
