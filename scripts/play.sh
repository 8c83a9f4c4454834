#!/usr/bin/env bash
# Builds the player and runs it; with no arguments it shows its help text.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh release >/dev/null
exec build/release/src/vexaplay "$@"
