#!/usr/bin/env bash
# The Windows player's sound and DirectDraw under Wine:
#   tests/wine/check_media.sh VEXAPLAY.EXE VEXA WORKDIR HELP_BLOCK
# Sound goes through Wine's PulseAudio driver to a PulseAudio server that this check starts,
# whose only sink writes what it plays into a pipe at the pace of the system clock; the sound
# that reached it through DirectSound and through waveOut (/Z) must be the decoded track. A
# still clip shown through the DirectDraw styles must be the decoded frame: pixel for pixel
# through the RGB ones, and near it through the YUV off-screen ones, which Wine converts. The
# list of keys shows over the picture, as HELP_BLOCK draws it, on the primary surface too.
set -euo pipefail
player=$(realpath "$1") tool=$(realpath "$2") help_block=$(realpath "$4")
clips=$(realpath "$(dirname "$0")/../support/test_clips.py")  # clips of our own
source "$(dirname "$0")/lib.sh"
wine_start "$3"

# The sound server: its own runtime folder and socket, none of the machine's configuration.
export PULSE_SERVER="unix:$work/pulse/native"
mkdir -p -m 700 "$work/pulse"
rate=44100
sink="sink_name=capture file=$work/pulse/sink format=s16le rate=$rate channels=2"
XDG_RUNTIME_DIR="$work/pulse" HOME="$work/pulse" pulseaudio --daemonize=no -n --use-pid-file=no \
  --exit-idle-time=-1 --realtime=no --high-priority=no --log-target=file:"$work/pulse.log" \
  --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
  --load="module-pipe-sink $sink use_system_clock_for_timing=yes" &
sound_server=$!
reader=
trap 'kill $reader $sound_server 2>/dev/null; wine_stop || true' EXIT
for _ in $(seq 100); do
  [ -S pulse/native ] && [ -p pulse/sink ] && break
  kill -0 "$sound_server" 2>/dev/null || break
  sleep 0.05
done
[ -S pulse/native ] && [ -p pulse/sink ] || fail "the sound server did not start: $(cat pulse.log)"

# A still clip for the pictures, and a moving one with sound at the sink's own rate, so that
# nothing on the way resamples it.
python3 "$clips" wav tone.wav 2.0 "$rate"
python3 "$clips" y4m still.y4m 320 240 45 still
python3 "$clips" y4m moving.y4m 160 120 60 moving
"$tool" encode still.y4m -o still.vxa -q >/dev/null
"$tool" encode moving.y4m --wav tone.wav -o moving.vxa -q >/dev/null
"$tool" decode moving.vxa --wav decoded.wav -q
"$tool" decode still.vxa --pixels 3 --frames 1 --png 'expected%05d.png' -o /dev/null >/dev/null

# Plays the moving clip with the given switches while what the sink plays is read into $1. The
# picture goes through the DIB section: Wine's primary surface reads the whole screen back and
# writes it again at every lock, which on two loaded cores starves Wine's sound threads.
heard() {
  local out=$1
  shift
  cat pulse/sink >"$out" &
  reader=$!
  start "$player" moving.vxa /B2 "$@"
  finish
  sleep 0.3
  kill "$reader"
  wait "$reader" 2>/dev/null || true
  reader=
  [ "$code" -eq 0 ] || fail "vexaplay $* exited with $code: $(cat player.err)"
}

# The sound that reached the sink must be the track: every sample, in order, from its first
# sounding one on. The sink plays silence wherever Wine's stream ran dry, which only delays
# what follows; those stretches are counted and passed over. The end may be cut by what the
# device still held when the movie closed, which those delays make longer.
same_sound() {
  python3 - decoded.wav "$2" "$1" "$rate" <<'PY'
import array, sys
def frames(data):
    a = array.array("i"); a.frombytes(data[: len(data) // 4 * 4]); return a
wav = open(sys.argv[1], "rb").read()
track = frames(wav[wav.index(b"data") + 8:])
heard = frames(open(sys.argv[2], "rb").read())
name, rate = sys.argv[3], int(sys.argv[4])
t = next(i for i, v in enumerate(track) if v != 0)
probe, stream = track[t:t + 32].tobytes(), heard.tobytes()
at = stream.find(probe)
while at >= 0 and at % 4:
    at = stream.find(probe, at + 1)
if at < 0:
    sys.exit("%s: the track's first sounding samples never reached the sink" % name)
i, j, gaps, silent = t, at // 4, 0, 0
while i < len(track) and j < len(heard):
    if heard[j] == track[i]:
        i += 1; j += 1
    elif heard[j] == 0:
        run = j
        while j < len(heard) and heard[j] == 0: j += 1
        if j < len(heard): gaps += 1; silent += j - run
    else:
        sys.exit("%s: sample frame %d of the track reached the sink changed (%08x for %08x)"
                 % (name, i, heard[j] & 0xFFFFFFFF, track[i] & 0xFFFFFFFF))
cut, dry = (len(track) - i) * 1000.0 / rate, silent * 1000.0 / rate
print("   %s: %d frames of the track arrived unchanged, %.0f ms cut at the end, %d dry "
      "stretches (%.0f ms) on the way" % (name, i - t, cut, gaps, dry))
if cut - dry > 200:
    sys.exit("%s: %.0f ms of the track's end never reached the sink" % (name, cut))
PY
}

echo "== the track reaches the device through DirectSound"
heard directsound.raw
same_sound DirectSound directsound.raw || fail "DirectSound changed the sound"

echo "== the track reaches the device through waveOut (/Z)"
heard waveout.raw /Z
same_sound waveOut waveout.raw || fail "waveOut changed the sound"

# Shows the still clip with the switches after $1 and reads its window back into $1 once the
# picture stands. The player goes on; stop() ends it early.
shot() {
  local name=$1
  shift
  start "$player" still.vxa "$@"
  local id
  id=$(window "Vexa Video Player")
  sleep 0.6
  xwd -id "$id" | convert xwd:- -alpha off "$name"
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

echo "== the primary surface and the RGB off-screen surface show the decoded frame pixel-exact"
for style in 1 10; do
  shot "style$style.png" "/B$style"
  stop
  differing=$(compare -metric AE expected00001.png "style$style.png" null: 2>&1 || true)
  [ "$differing" = "0" ] || fail "style $style: the window differs from the decoded frame in $differing pixels"
done

# Wine turns YUV surfaces into the screen's RGB by a formula of its own, so these come close to
# the decoded frame but not to the value; a swapped plane or byte order lands far off.
echo "== the YUV off-screen styles show the decoded frame through Wine's conversion"
for style in 6 7; do
  shot "style$style.png" "/B$style"
  stop
  error=$(compare -metric RMSE expected00001.png "style$style.png" null: 2>&1 |
          sed 's/.*(\(.*\))/\1/' || true)
  awk -v e="$error" 'BEGIN { exit !(e < 0.06) }' ||
    fail "style $style: the window is far from the decoded frame (root mean square error $error)"
  echo "   style $style: root mean square error $error of full scale"
done

# The list of keys (taller and wider than the still clip) over a picture that holds it, centred.
echo "== the list of keys shows over the picture on the primary surface and through the DIB section"
python3 "$clips" y4m large.y4m 480 320 150 still
"$tool" encode large.y4m -o large.vxa -q >/dev/null
"$help_block" help.png
block_width=$(identify -format '%w' help.png) block_height=$(identify -format '%h' help.png)
at="$(((480 - block_width) / 2))+$(((320 - block_height) / 2))"
for style in 1 2; do
  start "$player" large.vxa "/B$style"
  id=$(window "Vexa Video Player")
  sleep 0.3; key "$id" question
  sleep 0.6
  xwd -id "$id" | convert xwd:- -alpha off -crop "${block_width}x${block_height}+$at" +repage \
    "help$style.png"
  stop
  differing=$(compare -metric AE help.png "help$style.png" null: 2>&1 || true)
  [ "$differing" = "0" ] ||
    fail "style $style: the list of keys differs from our drawing of it in $differing pixels"
done
