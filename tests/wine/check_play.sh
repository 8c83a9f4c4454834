#!/usr/bin/env bash
# The Windows player under Wine as a person uses it, with keys from xdotool:
#   tests/wine/check_play.sh VEXAPLAY.EXE VEXA WORKDIR
# Plays a clip to its end, then one dropped on its window, and shows the summary; plays a
# self-playing copy made by `vexa embed` and compares a screenshot of it through the DIB section
# with the decoded frame; pauses (and compares a stretched frame), skips, loops and ends with keys
# and switches; answers the update question, whose date goes to WIN.INI; and shows the error box.
# Fails on the first check that does not hold.
set -euo pipefail
player=$(realpath "$1") tool=$(realpath "$2")
# Drops files on a window through the X drag-and-drop protocol (built with the Linux tests).
drop=$(realpath "${VEXA_XDND_DROP:-$(dirname "$tool")/../tests/xdnd_drop}")
clips=$(realpath "$(dirname "$0")/../support/test_clips.py")  # clips of our own
source "$(dirname "$0")/lib.sh"
wine_start "$3"

# A still picture of 2 s, and a moving one, of our own.
python3 "$clips" y4m still.y4m 320 240 60 still
python3 "$clips" y4m moving.y4m 320 240 60 moving
"$tool" encode still.y4m -o still.vxa -q >/dev/null
"$tool" encode moving.y4m -o moving.vxa -q >/dev/null

"$tool" decode still.vxa --pixels 3 --frames 1 --png 'expected%05d.png' -o /dev/null >/dev/null

echo "== a clip plays to its end, a clip dropped on the window plays next, /S shows the summary"
start "$player" moving.vxa /S /B2
win=$(window "Vexa Video Player")
sleep 0.5  # for Wine to see that the window takes drops
"$drop" "$win" "$PWD/still.vxa" || fail "the window took no drop"
# The dropped clip shows once the first has ended; after it the closing clip has another size.
for _ in $(seq 50); do
  xwd -id "$win" 2>/dev/null | convert xwd:- -alpha off dropped.png 2>/dev/null || break
  [ "$(compare -metric AE expected00001.png dropped.png null: 2>&1 || true)" = "0" ] && break
  sleep 0.2
done
[ "$(compare -metric AE expected00001.png dropped.png null: 2>&1 || true)" = "0" ] ||
  fail "the dropped clip did not play"
key "$(window "Vexa Playback Summary")" Return
finish
[ "$code" -eq 0 ] || fail "exit code $code: $(cat player.err)"
echo "   $took s with the closing clip and Wine's start"

echo "== the copy made by vexa embed plays its own video, through the DIB section pixel-exact"
"$tool" embed "$player" still.vxa -o self.exe /B2 /I2 >/dev/null
start ./self.exe
win=$(window "Vexa Video Player")
sleep 0.8
xwd -id "$win" | convert xwd:- -alpha off shot.png
# Without a border the window is the picture, centred on the screen.
read -r x y <<<"$(xwininfo -id "$win" | awk '/Absolute upper-left [XY]/ { printf "%s ", $NF }')"
[ "$x" -eq $(((1024 - 320) / 2)) ] && [ "$y" -eq $(((768 - 240) / 2)) ] ||
  fail "the window is at $x,$y, not centred on the screen"
finish
[ "$code" -eq 0 ] || fail "exit code $code"
differing=$(compare -metric AE expected00001.png shot.png null: 2>&1 || true)
[ "$differing" = "0" ] || fail "the window differs from the decoded frame in $differing pixels"
echo "   pixel-exact ($(identify -format '%wx%h' shot.png))"

echo "== Space pauses: the clip shows longer by the pause; a stretched frame samples the nearest pixel"
start "$player" still.vxa /B2 /I2 /W451 /H333
win=$(window "Vexa Video Player")
shown=$(now)
sleep 0.5; key "$win" space
sleep 1.0; xwd -id "$win" | convert xwd:- -alpha off stretched.png
sleep 1.0; key "$win" space
paused=$(shown_for "$win" 451x333 "$shown")
finish
[ "$code" -eq 0 ] || fail "exit code $code"
echo "   paused 2.0 s: shown for $paused s"
awk -v t="$paused" 'BEGIN { exit !(t > 3.5) }' || fail "the pause did not lengthen the clip"
# Each pixel is the source pixel its centre falls on; on an edge between two, the first.
convert expected00001.png -depth 8 rgb:expected.rgb
convert stretched.png -depth 8 rgb:stretched.rgb
python3 - <<'PY' || fail "the stretched frame is not the nearest-sampled decoded frame"
source, shown = open("expected.rgb", "rb").read(), open("stretched.rgb", "rb").read()
def nearest(d, to, size): return ((2 * d + 1) * size - 1) // (2 * to)
differing = sum(shown[(y * 451 + x) * 3:(y * 451 + x) * 3 + 3] !=
                source[(nearest(y, 333, 240) * 320 + nearest(x, 451, 320)) * 3:][:3]
                for y in range(333) for x in range(451))
print("   stretched to 451x333: %d pixels differ" % differing)
raise SystemExit(differing != 0)
PY

echo "== '.' moves to the second file, Esc ends a list that loops without end"
start "$player" still.vxa moving.vxa /L
win=$(window "Vexa Video Player")
sleep 0.5; key "$win" period
sleep 0.3; xwd -id "$win" | convert xwd:- -alpha off second.png
sleep 0.2; key "$win" Escape
finish 30
[ "$code" -eq 0 ] || fail "exit code $code"
differing=$(compare -metric AE expected00001.png second.png null: 2>&1 || true)
[ "$differing" -gt 10000 ] || fail "after '.' the window still shows the first file"
echo "   whole run $took s"

echo "== /L2 plays the clip twice"
start "$player" still.vxa /L2
looped=$(shown_for "$(window "Vexa Video Player")" 320x240)
finish
[ "$code" -eq 0 ] || fail "exit code $code"
echo "   shown for $looped s"
awk -v t="$looped" 'BEGIN { exit !(t > 3.5) }' || fail "the loop did not play the clip again"

echo "== a check long ago brings the update question, answered No and kept in WIN.INI; then a file"
echo "   that cannot be opened shows a Vexa Error box and exits 1"
ini=$WINEPREFIX/drive_c/windows/win.ini
printf '[Tarn Video Tools]\r\nLastVersionCheckDate=2003-01-01\r\n' >"$ini"
start "$player" missing.vxa
key "$(window "New version check...")" n
key "$(window "Vexa Error")" Return
finish
[ "$code" -eq 1 ] || fail "exit code $code"
grep -q "^LastVersionCheckDate=$(date +%Y-%m-%d)" "$ini" || fail "WIN.INI holds no check today: $(cat "$ini")"

echo "== all checks under Wine passed"
