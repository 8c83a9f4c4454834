#!/usr/bin/env bash
# Makes the real-content clips for bench/real_decode: camera pans over a photograph of a Debian
# package (installed here when missing), at 640x480 and 1920x1080, encoded by `vexa encode` at
# quality 25, 50 and 75, intra-only and with the default key interval. Usage:
#   bench/make_clips.sh [VEXA [OUT_DIR]]   (default build/bench/src/vexa, build/bench/clips)
set -euo pipefail
cd "$(dirname "$0")/.."
vexa=${1:-build/bench/src/vexa}
out=${2:-build/bench/clips}
photo=/usr/share/backgrounds/mate/nature/Garden.jpg
frames=90
if [ ! -f "$photo" ]; then
  apt-get install -y mate-backgrounds >/dev/null || { apt-get update >/dev/null && apt-get install -y mate-backgrounds >/dev/null; }
fi
mkdir -p "$out"

# pan W H PHOTO_W PHOTO_H DX DY: the photograph scaled to PHOTO_W x PHOTO_H, then a window of
# W x H moving DX, DY pixels a frame (even steps, so the chroma moves whole samples).
pan() {
  local w=$1 h=$2 pw=$3 ph=$4 dx=$5 dy=$6 name=pan$1x$2
  [ -s "$out/$name.y4m" ] && return
  # ImageMagick's YUV writer reports failure after writing the planes: the size tells.
  convert "$photo" -resize "${pw}x${ph}!" -sampling-factor 2x2 -depth 8 "yuv:$out/$name.yuv" || true
  [ "$(stat -c %s "$out/$name.yuv")" -eq $((pw * ph * 3 / 2)) ] || { echo "cannot convert $photo" >&2; exit 1; }
  python3 - "$out/$name.yuv" "$out/$name.y4m" "$w" "$h" "$pw" "$ph" "$dx" "$dy" "$frames" <<'PY'
import sys
src, dst = sys.argv[1], sys.argv[2]
w, h, pw, ph, dx, dy, frames = map(int, sys.argv[3:])
data = open(src, "rb").read()
planes = [(0, pw, ph, 1), (pw * ph, pw // 2, ph // 2, 2), (pw * ph * 5 // 4, pw // 2, ph // 2, 2)]
with open(dst, "wb") as out:
    out.write(b"YUV4MPEG2 W%d H%d F30:1 Ip A1:1 C420jpeg\n" % (w, h))
    for f in range(frames):
        x, y = min(dx * f, pw - w) & ~1, min(dy * f, ph - h) & ~1
        out.write(b"FRAME\n")
        for start, stride, rows, sub in planes:
            for r in range(h // sub):
                at = start + (y // sub + r) * stride + x // sub
                out.write(data[at:at + w // sub])
PY
  rm "$out/$name.yuv"
}
pan 640 480 1024 640 4 2
pan 1920 1080 2560 1600 6 4

for size in 640x480 1920x1080; do
  for quality in 25 50 75; do
    for mode in intra default; do
      clip="$out/pan$size-q$quality-$mode.vxa"
      # A clip made by an older encoder is made again.
      [ -s "$clip" ] && [ "$clip" -nt "$vexa" ] && continue
      keyint=()
      [ "$mode" = intra ] && keyint=(--keyint 1)
      "$vexa" encode "$out/pan$size.y4m" -o "$clip" --quality "$quality" "${keyint[@]}" >/dev/null
    done
  done
done
echo "clips in $out"
