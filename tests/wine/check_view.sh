#!/usr/bin/env bash
# Full screen of the Windows player under Wine, with keys and clicks from xdotool:
#   tests/wine/check_view.sh VEXAPLAY.EXE VEXA WORKDIR
# F lays the window over the whole screen and fits the picture there with its shape kept, between
# black bars (read back through the DIB section); F again puts the window back as it was; the
# window sized from outside fits the picture the same way; a double click goes full screen too.
# The window shows the program's icon as drawn. Fails on the first check that does not hold.
set -euo pipefail
player=$(realpath "$1") tool=$(realpath "$2")
clips=$(realpath "$(dirname "$0")/../support/test_clips.py")  # clips of our own
icon=$(realpath "$(dirname "$0")/../support/window_icon.py")
source "$(dirname "$0")/lib.sh"
wine_start "$3"

# A wide still picture (2:1) on a 4:3 screen: the fit leaves bars above and below it.
python3 "$clips" y4m wide.y4m 320 160 60 still
"$tool" encode wide.y4m -o wide.vxa -q >/dev/null
"$tool" decode wide.vxa --pixels 3 --frames 1 --png 'expected%05d.png' -o /dev/null >/dev/null

convert expected00001.png -depth 8 rgb:expected.rgb
# Whether window $1 ($2 x $3) shows the decoded frame nearest-sampled to $6 x $7 at $4,$5 and
# black around it.
fitted() {
  xwd -id "$1" | convert xwd:- -alpha off -depth 8 rgb:shown.rgb
  python3 - "${@:2}" <<'PY'
import sys
w, h, left, top, pw, ph = map(int, sys.argv[1:])
source, shown = open("expected.rgb", "rb").read(), open("shown.rgb", "rb").read()
def nearest(d, to, size): return ((2 * d + 1) * size - 1) // (2 * to)
bars = picture = 0
for y in range(h):
    for x in range(w):
        i = (y * w + x) * 3
        at = shown[i:i + 3]
        if left <= x < left + pw and top <= y < top + ph:
            j = (nearest(y - top, ph, 160) * 320 + nearest(x - left, pw, 320)) * 3
            picture += at != source[j:j + 3]
        else:
            bars += at != b"\0\0\0"
print("   %dx%d: %d bar pixels not black, %d picture pixels differ" % (w, h, bars, picture))
raise SystemExit(bars != 0 or picture != 0)
PY
}

# Window $1's place and size as "X Y WIDTH HEIGHT".
geometry() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
                           /^  Width/ { w = $NF } /^  Height/ { h = $NF } END { print x, y, w, h }'
}
# Waits until window $1 has geometry $2; fails with $3 after 5 s.
await_geometry() {
  for _ in $(seq 100); do
    [ "$(geometry "$1")" = "$2" ] && return
    sleep 0.05
  done
  fail "$3 (the window is at $(geometry "$1"))"
}

echo "== the window shows the program's icon, pixel for pixel as drawn at 32 x 32"
start "$player" wide.vxa /B2
win=$(window "Vexa Video Player")
python3 "$icon" "$win" "$(dirname "$player")/icon/vexaplay-32.png" ||
  fail "the window does not show the program's icon"

echo "== F covers the screen with the picture fitted between black bars; F again puts the window back"
sleep 0.5; key "$win" space
windowed=$(geometry "$win")
key "$win" f
await_geometry "$win" "0 0 1024 768" "F did not lay the window over the screen"
sleep 0.5
fitted "$win" 1024 768 0 128 1024 512 ||
  fail "the full-screen picture is not the decoded frame fitted between bars"
key "$win" f
await_geometry "$win" "$windowed" "F again did not put the window back to $windowed"
echo "   back to $windowed"

echo "== the window sized by its frame fits the picture between bars"
read -r x y _ <<<"$windowed"
xdotool windowsize "$win" 640 240
await_geometry "$win" "$x $y 640 240" "the window did not take the size 640x240"
sleep 0.5
fitted "$win" 640 240 80 0 480 240 || fail "the sized window's picture is not fitted between bars"

echo "== a double click goes full screen"
xdotool mousemove --window "$win" 20 20 click --repeat 2 --delay 80 1
await_geometry "$win" "0 0 1024 768" "the double click did not lay the window over the screen"
key "$win" Escape
finish
[ "$code" -eq 0 ] || fail "exit code $code: $(cat player.err)"
echo "== all view checks under Wine passed"
