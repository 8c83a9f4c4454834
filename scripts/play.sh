#!/usr/bin/env bash
# Builds the player (Release) and runs it: without arguments on the demo video, otherwise with
# the arguments given. The build's progress shows while it works; a failed build prints its
# errors and ends the script with the build's exit code.
set -uo pipefail
cd "$(dirname "$0")/.."
if [ ! -x build/release/src/vexaplay ]; then
  echo "play.sh: building the player in build/release (first use; this takes a few minutes)" >&2
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
progress() {
  if [ -t 2 ]; then
    while IFS= read -r line; do printf '\r%-78.78s' "$line" >&2; done
    printf '\r%-78s\r' '' >&2
  else
    cat >&2
  fi
}
scripts/build.sh release vexaplay demo 2>&1 | tee "$log" |
  grep --line-buffered -E '^\[[0-9]+/[0-9]+\]' | progress
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  grep -v -E '^\[[0-9]+/[0-9]+\]' "$log" >&2
  echo "play.sh: the build failed (exit code $status)" >&2
  exit "$status"
fi
if [ $# -eq 0 ]; then
  set -- build/release/src/demo.vxa
fi
exec build/release/src/vexaplay "$@"
