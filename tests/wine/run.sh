#!/usr/bin/env bash
# Runs the checks of the Windows player under Wine, one after another on one Wine prefix made for
# them (wineboot, about 10 s):
#   tests/wine/run.sh VEXAPLAY.EXE VEXA WORKDIR HELP_BLOCK
# Each check_*.sh here runs with its own X server, in WORKDIR/NAME; HELP_BLOCK (the native
# tests' writer of the list of keys as the player draws it) is passed on to each.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
player=$(realpath "$1") tool=$(realpath "$2") help_block=$(realpath "$4")
mkdir -p "$3"
work=$(realpath "$3")
source "$here/lib.sh"
export WINEPREFIX=$work/prefix
rm -rf "$WINEPREFIX"
started=$(now)
wine_make_prefix "$WINEPREFIX"
echo "wine prefix made in $(seconds "$started" "$(now)") s"
for check in "$here"/check_*.sh; do
  name=$(basename "$check" .sh)
  echo "== $name"
  started=$(now)
  "$check" "$player" "$tool" "$work/$name" "$help_block"
  echo "== $name passed in $(seconds "$started" "$(now)") s"
done
rm -rf "$WINEPREFIX"
