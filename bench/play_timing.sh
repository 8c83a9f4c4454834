#!/usr/bin/env bash
# Plays 30 fps clips at 640x480 and 1920x1080 in the player on the real clock, sound on SDL's
# disk driver, and prints what the playback summary says of the frame rate obtained, the skipped
# frames and the sound skips, and how long the closing clip stayed.
#   bench/play_timing.sh [BUILD]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Windows in memory: the summary box cannot be shown there and is printed instead.
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
export XDG_CONFIG_HOME="$work/config" VEXA_PLATFORM=sdl
mkdir -p "$work/config/vexa"
printf '[Tarn Video Tools]\nLastVersionCheckDate=9999-12-31\n' >"$work/config/vexa/win.ini"
for size in "640 480" "1920 1080"; do
  set -- $size
  "$build/data/make_demo" "$work/clip.vxa" "$1" "$2" 150
  start=$(date +%s%N)
  "$build/src/vexaplay" "$work/clip.vxa" /S >"$work/summary.txt"
  took=$((($(date +%s%N) - start) / 1000000))
  played=$(sed -n 's/^Total playback time: \(.*\)/\1/p' "$work/summary.txt")
  echo "== $1x$2, 150 frames at 30 fps: whole run $took ms (playback $played)"
  grep -E "^(Frame rate obtained|Skipped frames|Skipped blits|Sound skips|Blitting style)" \
    "$work/summary.txt" | sed 's/^/   /'
done
