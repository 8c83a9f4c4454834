#!/usr/bin/env bash
# Runs each fuzz target of build/fuzz (scripts/build.sh fuzz) for FUZZ_SECONDS (default 30). The
# targets run side by side, as many at once as there are cores. A target that finds a crash, a
# leak or a timeout fails the run, with the path of its reproducer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-30}
fuzz_out=build/fuzz/runs
rm -rf "$fuzz_out"
mkdir -p "$fuzz_out"
fuzz_started=$SECONDS
fuzz_names=()
for target in build/fuzz/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  fuzz_names+=("$name")
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "-- $name for ${fuzz_seconds}s"
  (
    status=0
    "$target" -max_total_time="$fuzz_seconds" -timeout=20 -print_final_stats=0 \
      -artifact_prefix="$fuzz_out/$name-" "$corpus" "${seeds[@]}" >"$fuzz_out/$name.log" 2>&1 ||
      status=$?
    echo "$status" >"$fuzz_out/$name.status"
  ) &
done
wait
fuzz_failed=()
for name in "${fuzz_names[@]}"; do
  status=$(cat "$fuzz_out/$name.status" 2>/dev/null || echo "no status")
  runs=$(grep -E '^Done [0-9]+ runs' "$fuzz_out/$name.log" | tail -n 1 || true)
  if [ "$status" = 0 ]; then
    echo "-- $name: ${runs:-done}"
    continue
  fi
  fuzz_failed+=("$name")
  echo "-- $name FAILED (exit status $status); its log is $fuzz_out/$name.log"
  grep -E '==[0-9]+==ERROR|^SUMMARY|runtime error|ERROR: libFuzzer' "$fuzz_out/$name.log" | head -n 5 || true
  reproducer=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$fuzz_out/$name.log" | tail -n 1)
  [ -n "$reproducer" ] && echo "   reproduce with: build/fuzz/fuzz/$name $reproducer"
done
echo "-- fuzzing took $((SECONDS - fuzz_started))s for ${#fuzz_names[@]} targets on $jobs cores"
if ((${#fuzz_failed[@]} > 0)); then
  echo "fuzz targets failed: ${fuzz_failed[*]}"
  exit 1
fi
