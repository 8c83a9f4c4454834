#!/usr/bin/env bash
# The player as a person uses it, on a real X server with keys from xdotool and sound through
# SDL's disk audio driver:
#   tests/xvfb/run_on_xvfb.sh 24 play_on_x.sh VEXAPLAY VEXA WORKDIR HELP_BLOCK XDND_DROP ICON_PNG
# Plays clips to their end and checks the exit codes, a screenshot against the decoded frame,
# the list of keys over it, full screen and a window the user sizes, pause, skip and quit keys,
# the summary and error boxes, the sound that reached the device, the PNG files that S writes
# and files dropped on the window (by XDND_DROP, a drag source), and the window's icon against
# the drawing (ICON_PNG, 64 x 64).
# Prints the timings it measured; fails on the first check that does not hold.
set -euo pipefail
player=$1 tool=$2 work=$3 help=$4 dropper=$5 drawn_icon=$(realpath "$6")
rm -rf "$work" && mkdir -p "$work"
clips=$(realpath "$(dirname "$0")/../support/test_clips.py")  # clips of our own
icon=$(realpath "$(dirname "$0")/../support/window_icon.py")
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

[ -n "${DISPLAY:-}" ] || fail "run it on an X server: tests/xvfb/run_on_xvfb.sh 24 $0 ..."
export SDL_AUDIODRIVER=disk SDL_VIDEODRIVER=x11 VEXA_PLATFORM=sdl
export XDG_CONFIG_HOME="$work/config" XDG_PICTURES_DIR="$work/pictures"
# A check made recently: the update question stays away.
mkdir -p config/vexa pictures
printf '[Tarn Video Tools]\nLastVersionCheckDate=9999-12-31\n' >config/vexa/win.ini
echo "X server $DISPLAY"

# Clips of our own: a still picture of 2 s, and a moving one with a tone.
python3 "$clips" y4m still.y4m 320 240 60 still
python3 "$clips" y4m wide.y4m 160 90 10 still
python3 "$clips" y4m moving.y4m 320 240 60 moving
python3 "$clips" wav tone.wav 2.0 48000  # the device's own rate: the sound reaches it sample for sample
"$tool" encode still.y4m -o still.vxa -q >/dev/null
"$tool" encode moving.y4m --wav tone.wav -o moving.vxa -q >/dev/null
"$tool" encode wide.y4m -o wide.vxa -q >/dev/null

# Waits for a shown top-level window whose title is exactly $1; prints its id.
window() {
  local id
  # Up to 20 s: a loaded machine can take seconds to start the player.
  for _ in $(seq 400); do
    for id in $(xwininfo -root -children 2>/dev/null | grep -F " \"$1\": " | awk '{ print $1 }'); do
      xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && { echo "$id"; return; }
    done
    if [ -n "${pid:-}" ] && ! kill -0 "$pid" 2>/dev/null; then
      fail "no window titled '$1': the player has ended: $(cat player.err 2>/dev/null)"
    fi
    sleep 0.05
  done
  fail "no window titled '$1'"
}
# Types key $2 into window $1. A key that ends the player may take its window away before the
# key is let go: xdotool then fails on a window that is gone, which is no fault.
key() {
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key --window "$1" "$2" 2>/dev/null && return
  ! xwininfo -id "$1" >/dev/null 2>&1 || fail "cannot type $2 into window $1"
}
# Runs the player in the background; sets pid and started.
start() {
  SDL_DISKAUDIOFILE="$work/sound.raw" "$player" "$@" >player.out 2>player.err &
  pid=$!
  started=$(now)
}
# Waits for the player; sets code and took, and forgets its pid.
finish() {
  code=0
  wait "$pid" || code=$?
  pid=
  took=$(seconds "$started" "$(now)")
}

echo "== a clip with sound plays to its end and exits 0; its decoded track reaches the device"
start moving.vxa
finish
[ "$code" -eq 0 ] || fail "exit code $code: $(cat player.err)"
echo "   2.0 s clip + closing clip: $took s"
"$tool" decode moving.vxa --wav decoded.wav -q
python3 - decoded.wav sound.raw <<'PY' || fail "the sound that reached the device is not the track"
import array, sys
def samples(data):
    a = array.array("h"); a.frombytes(data[: len(data) // 2 * 2]); return a
wav = open(sys.argv[1], "rb").read()
track = samples(wav[wav.index(b"data") + 8:])
heard = samples(open(sys.argv[2], "rb").read())
first = lambda a: next(i for i, v in enumerate(a) if v != 0)
t, h = first(track), first(heard)
t -= t % 2; h -= h % 2  # stereo frames
n = min(len(track) - t, len(heard) - h)
same = next((i for i in range(n) if abs(track[t + i] - heard[h + i]) > 1), n)
# The movie closes as its last frame shows: the sound of that frame's period and what the
# device still held may be cut (about 60 ms on a quiet machine). On a loaded one the device may
# also run dry in the last 0.75 s, where the sound comes in partial chunks, which shifts what
# follows: runs there have differed up to 240 ms before the end. Everything before arrives
# unchanged.
print("   %d of the track's %d samples reached the device unchanged (%.0f ms cut at the end)"
      % (same, len(track) - t, (len(track) - t - same) / 2 / 48.0))
sys.exit(0 if same >= len(track) - t - 2 * 48 * 400 else 1)
PY


echo "== a screenshot of a still clip matches the decoded frame; the window has the program's icon"
"$tool" decode still.vxa --pixels 3 --frames 1 --png 'expected%05d.png' -o /dev/null >/dev/null
start still.vxa /B2
win=$(window "Vexa Video Player")
python3 "$icon" "$win" "$drawn_icon" || fail "the window does not show the program's icon"
sleep 0.8
xwd -id "$win" | convert xwd:- -alpha off shot.png
# Without a window manager there is no frame: the picture is the window, centred on the screen.
place=$(xwininfo -id "$win" | awk '/Absolute upper-left [XY]/ { printf "%s ", $NF }')
screen=$(xwininfo -root | awk '/^  (Width|Height)/ { printf "%s ", $NF }')
read -r x y <<<"$place"
read -r sw sh <<<"$screen"
[ "$x" -eq $(((sw - 320) / 2 / 4 * 4)) ] && [ "$y" -eq $(((sh - 240) / 2)) ] ||
  fail "the window is at $x,$y, not centred on the ${sw}x$sh screen"
finish
differing=$(compare -metric AE expected00001.png shot.png null: 2>&1 || true)
[ "$differing" = "0" ] || fail "the window differs from the decoded frame in $differing pixels"
echo "   pixel-exact ($(identify -format '%wx%h' shot.png))"

echo "== ? shows the list of keys over the picture as our text renderer draws it"
"$help" help.png
read -r hw hh <<<"$(identify -format '%w %h' help.png)"
# Centred on the picture, at least 8 pixels from its edges.
hx=$(((320 - hw) / 2)) hy=$(((240 - hh) / 2))
[ "$hx" -ge 8 ] || hx=8
[ "$hy" -ge 8 ] || hy=8
convert expected00001.png help.png -geometry "+$hx+$hy" -composite expected_help.png
start still.vxa /B2
win=$(window "Vexa Video Player")
sleep 0.5; key "$win" question
sleep 0.4; xwd -id "$win" | convert xwd:- -alpha off help_shot.png
key "$win" Escape; sleep 0.2; key "$win" Escape
finish
differing=$(compare -metric AE expected_help.png help_shot.png null: 2>&1 || true)
[ "$differing" = "0" ] || fail "the window with the list of keys differs in $differing pixels"
echo "   pixel-exact at $hx,$hy (${hw}x$hh)"

echo "== F fills the screen with the picture in its shape, a double click gives the window back"
"$tool" decode wide.vxa --pixels 3 --frames 1 --png 'wide%05d.png' -o /dev/null >/dev/null
# The brightest value in an area of an image: 0 where it is all black.
brightest() { convert "$1" -crop "$2" +repage -format '%[fx:maxima]' info:; }
geometry() { xwininfo -id "$1" | awk '/Absolute upper-left [XY]|^  (Width|Height)/ { printf "%s ", $NF }'; }
start wide.vxa /L0
win=$(window "Vexa Video Player")
sleep 0.3
before=$(geometry "$win")
key "$win" f
sleep 0.5
full=$(geometry "$win")
xwd -id "$win" | convert xwd:- -alpha off full.png
read -r _ _ fw fh <<<"$full"
read -r sw sh <<<"$(xwininfo -root | awk '/^  (Width|Height)/ { printf "%s ", $NF }')"
[ "$fw" -eq "$sw" ] && [ "$fh" -eq "$sh" ] || fail "full screen is ${fw}x$fh, not the ${sw}x$sh screen"
# 160 x 90 four times over across 640 x 480: 360 rows of picture between bars of 60.
[ "$(brightest full.png 640x60+0+0)$(brightest full.png 640x60+0+420)" = "00" ] ||
  fail "the bars above and below the picture are not black"
convert wide00001.png -scale 400% scaled.png
convert full.png -crop 640x360+0+60 +repage picture.png
differing=$(compare -metric AE scaled.png picture.png null: 2>&1 || true)
[ "$differing" = "0" ] || fail "the full-screen picture differs from the frame scaled 4x in $differing pixels"
xdotool mousemove --window "$win" 320 240 click --repeat 2 --delay 60 1
sleep 0.5
[ "$(geometry "$win")" = "$before" ] || fail "after full screen the window is at $(geometry "$win"), not $before"
echo "   ${fw}x$fh, picture equal to the frame scaled 4x by nearest sampling, window back at $before"

echo "== a window the user sizes keeps the picture's shape"
xdotool windowsize "$win" 400 100
sleep 0.5
xwd -id "$win" | convert xwd:- -alpha off sized.png
# 160 x 90 fitted to 400 x 100: 177 x 100 at column 111, black beside it.
sides=$(brightest sized.png 111x100+0+0)$(brightest sized.png 111x100+289+0)
edges="$(brightest sized.png 1x100+111+0) $(brightest sized.png 1x100+287+0)"
key "$win" Escape; sleep 0.2; key "$win" Escape
finish
[ "$code" -eq 0 ] || fail "exit code $code"
[ "$sides" = "00" ] || fail "the bars beside the picture are not black"
read -r first last <<<"$edges"
awk -v a="$first" -v b="$last" 'BEGIN { exit !(a > 0 && b > 0) }' ||
  fail "the picture does not reach the edges of its 177 x 100 place"
echo "   400x100: picture 177x100 between black bars"

echo "== Space pauses: the run takes longer by the pause"
start still.vxa
win=$(window "Vexa Video Player")
sleep 0.5; key "$win" space
sleep 1.0; key "$win" space
finish
[ "$code" -eq 0 ] || fail "exit code $code"
echo "   paused 1.0 s: $took s"
awk -v t="$took" 'BEGIN { exit !(t > 5.0) }' || fail "the pause did not lengthen the run ($took s)"

echo "== '.' moves to the second file, Esc ends through the closing clip"
start still.vxa moving.vxa
win=$(window "Vexa Video Player")
sleep 0.5; key "$win" period
sleep 0.3; xwd -id "$win" | convert xwd:- -alpha off second.png
sleep 0.2; key "$win" Escape
escaped=$(now)
finish
[ "$code" -eq 0 ] || fail "exit code $code"
differing=$(compare -metric AE expected00001.png second.png null: 2>&1 || true)
[ "$differing" -gt 10000 ] || fail "after '.' the window still shows the first file"
echo "   whole run $took s, from Esc $(seconds "$escaped" "$(now)") s"

echo "== /S shows the summary"
start still.vxa /S
window "Vexa Playback Summary" >summary.id
key "$(cat summary.id)" Return
finish
[ "$code" -eq 0 ] || fail "exit code $code"

echo "== a request to end (SIGTERM) ends a video that loops without end, with exit 0"
start still.vxa /L0
window "Vexa Video Player" >/dev/null
kill -TERM "$pid"
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "the player is still running 5 s after SIGTERM"; }
finish
[ "$code" -eq 0 ] || fail "exit code $code after SIGTERM"

echo "== a file that cannot be opened shows a Vexa Error box and exits 1"
start missing.vxa
window "Vexa Error" >error.id
key "$(cat error.id)" Return
finish
[ "$code" -eq 1 ] || fail "exit code $code"

echo "== /# makes another program's window the owner; a handle of no window shows the Windows box"
xlogo >/dev/null 2>&1 &
logo=$!
owner=$(window "xlogo")
start still.vxa "/#$((owner))"
win=$(window "Vexa Video Player")
transient=$(xprop -id "$win" WM_TRANSIENT_FOR)
key "$win" Escape
finish
kill "$logo"
[ "$code" -eq 0 ] || fail "exit code $code"
[ "$(printf '%s' "$transient" | awk '{ print $NF }')" = "$owner" ] ||
  fail "the player's window is not owned by $owner: $transient"
start still.vxa "/#$((owner))"
window "Windows" >error.id
key "$(cat error.id)" Return
finish
[ "$code" -eq 1 ] || fail "exit code $code"

# The frame number in the name of the one screenshot of $1 in the pictures folder.
shot_frame() {
  local shots=(pictures/"$1"-??????.png)
  [ -e "${shots[0]}" ] || fail "S wrote no picture of $1: $(ls pictures)"
  local name=${shots[0]##*/}
  name=${name#"$1"-}
  echo $((10#${name%.png}))
}
# Presses S in window $2 until a screenshot of video $1 is there.
until_shot_of() {
  for _ in $(seq 30); do
    key "$2" s
    sleep 0.1
    compgen -G "pictures/$1-*.png" >/dev/null && return
  done
  fail "no screenshot of $1 came: $(ls pictures)"
}
# Whether screenshot $1 of video $2 is its decoded frame $3 in the tool's code $4.
same_as_decoded() {
  "$tool" decode "$2" --pixels "$4" ${5:-} --start "$3" --frames 1 --png 'expected-%06d.png' -q
  differing=$(compare -metric AE "expected-$(printf %06d "$3").png" "$1" null: 2>&1 || true)
  [ "$differing" = "0" ] || fail "$1 differs from frame $3 of $2 in $differing pixels"
}

echo "== S writes the frame on screen as a PNG with its alpha, equal to the decoded frame"
own=$(now)
"$tool" encode still.y4m --alpha moving.y4m --frames 30 -o shot.vxa -q >/dev/null
start shot.vxa /W-2 /H-2
win=$(window "Vexa Video Player")
sleep 0.5; key "$win" s
sleep 0.1; key "$win" Escape; key "$win" Escape
finish
frame=$(shot_frame shot)
[ "$(identify -format '%wx%h %[channels]' pictures/shot-*.png)" = "320x240 srgba" ] ||
  fail "the screenshot is not the video's size with alpha: $(identify pictures/shot-*.png)"
same_as_decoded pictures/shot-*.png shot.vxa "$frame" 6 --alpha
echo "   frame $frame, pixel-exact with its alpha, at 320x240 of a 640x480 window"

echo "== a file dropped on the window with Shift plays at once, even while paused"
rm -f pictures/*
start still.vxa
win=$(window "Vexa Video Player")
sleep 0.3; key "$win" space
xdotool keydown shift
"$dropper" "$win" "$work/moving.vxa" || { xdotool keyup shift; fail "the drop was not taken"; }
xdotool keyup shift
# The paused first file would never end: a picture of the other is the drop's doing.
until_shot_of moving "$win"
sleep 0.1; key "$win" Escape; key "$win" Escape
finish
[ "$(shot_frame moving)" -eq 1 ] || fail "the dropped file did not start paused at its first frame"
same_as_decoded pictures/moving-000001.png moving.vxa 1 4

echo "== a file dropped without Shift plays next"
rm -f pictures/*
start still.vxa
win=$(window "Vexa Video Player")
sleep 0.3; key "$win" space
"$dropper" "$win" "$work/moving.vxa" || fail "the drop was not taken"
sleep 0.2; key "$win" s
# Skipping moves to the next file: the dropped one, where the closing clip would have come.
key "$win" space; key "$win" period
until_shot_of moving "$win"
sleep 0.1; key "$win" Escape; key "$win" Escape
finish
shot_frame still >/dev/null
shot_frame moving >/dev/null
echo "   screenshot and drop checks: $(seconds "$own" "$(now)") s"

echo "== all end-to-end checks passed"
