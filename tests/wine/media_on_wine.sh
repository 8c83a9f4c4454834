#!/usr/bin/env bash
# The Windows player's sound and DirectDraw under Wine, on an X server of its own:
#   tests/xvfb/run_on_xvfb.sh 24 tests/wine/media_on_wine.sh VEXAPLAY.EXE VEXA WORKDIR
# Sound goes through Wine's PulseAudio driver to a PulseAudio server that this script starts,
# whose only sink writes what it plays into a pipe at the pace of the system clock; the sound
# that reached it through DirectSound and through waveOut (/Z) must be the decoded track. A
# still clip shown through the DirectDraw styles must be the decoded frame, pixel for pixel.
set -euo pipefail
player=$1 tool=$2 work=$3
wine=${VEXA_WINE:-/usr/lib/wine/wine64}
rm -rf "$work" && mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "run it on an X server: tests/xvfb/run_on_xvfb.sh 24 $0 ..."
unset VEXA_PLATFORM
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX=${WINEPREFIX:-$work/prefix}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  "${wine%64}server" -w 2>/dev/null || true
fi
# A check made recently: the update question stays away.
ini="$WINEPREFIX/drive_c/windows/win.ini"
grep -q "LastVersionCheckDate=9999" "$ini" 2>/dev/null ||
  printf '[Tarn Video Tools]\r\nLastVersionCheckDate=9999-12-31\r\n' >>"$ini"

# The sound server: its own runtime folder and socket, no configuration of the machine's.
export XDG_RUNTIME_DIR="$work/pulse" PULSE_SERVER="unix:$work/pulse/native"
mkdir -p -m 700 "$work/pulse"
rate=44100
HOME="$work/pulse" pulseaudio --daemonize=no -n --use-pid-file=no --exit-idle-time=-1 \
  --realtime=no --high-priority=no --log-target=file:"$work/pulse.log" \
  --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" \
  --load="module-pipe-sink sink_name=capture file=$work/pulse/sink format=s16le rate=$rate channels=2 use_system_clock_for_timing=yes" &
server=$!
reader=
trap 'kill $reader $server 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -p "$work/pulse/sink" ] && break; sleep 0.05; done
[ -p "$work/pulse/sink" ] || fail "the sound server did not start: $(cat "$work/pulse.log")"

# A still clip for the pictures and a moving one with sound at the sink's own rate, so that
# nothing on the way resamples it.
python3 - "$rate" <<'PY'
import math, struct, sys
rate = int(sys.argv[1])
def y4m(path, w, h, frames, moving):
    with open(path, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F30:1 Ip A1:1 C420jpeg\n" % (w, h))
        for n in range(frames):
            f.write(b"FRAME\n")
            d = n * 4 if moving else 0
            f.write(bytes(((x * 3 + y + d) % 220 + 16) for y in range(h) for x in range(w)))
            f.write(bytes(((x + d) * 2 % 200 + 28) for y in range(h // 2) for x in range(w // 2)))
            f.write(bytes((y * 3 % 200 + 28) for y in range(h // 2) for x in range(w // 2)))
n = 2 * rate
data = b"".join(struct.pack("<hh", int(8000 * math.sin(i * 0.05)), int(6000 * math.sin(i * 0.031)))
                for i in range(n))
with open("tone.wav", "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 2, rate, rate * 4, 4, 16) + b"data" +
            struct.pack("<I", len(data)) + data)
y4m("still.y4m", 320, 240, 45, False)
y4m("moving.y4m", 160, 120, 60, True)
PY
"$tool" encode still.y4m -o still.vxa -q >/dev/null
"$tool" encode moving.y4m --wav tone.wav -o moving.vxa -q >/dev/null
"$tool" decode moving.vxa --wav decoded.wav -q
"$tool" decode still.vxa --pixels 3 --frames 1 --png 'expected%05d.png' -o /dev/null >/dev/null
cp "$player" vexaplay.exe

# Plays a clip with the given switches while the sink's output is read into $1.
heard() {
  local out=$1
  shift
  cat "$work/pulse/sink" >"$out" &
  reader=$!
  local code=0
  timeout 60 "$wine" vexaplay.exe "$@" >player.out 2>&1 || code=$?
  sleep 0.3
  kill "$reader"
  wait "$reader" 2>/dev/null || true
  reader=
  [ "$code" -eq 0 ] || fail "vexaplay $* exited with $code: $(cat player.out)"
}

# The sound that reached the sink must be the track: every sample, in order, from its first
# sounding one on. The sink plays silence wherever Wine's stream ran dry, which only delays
# what follows; those stretches are counted and left out. The end may be cut by what the
# device still held when the movie closed.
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
probe = track[t:t + 32].tobytes()
at = heard.tobytes().find(probe)
while at >= 0 and at % 4:
    at = heard.tobytes().find(probe, at + 1)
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
cut = (len(track) - i) * 1000.0 / rate
print("   %s: %d frames of the track arrived unchanged, %.0f ms cut at the end, %d dry "
      "stretches (%.0f ms) on the way" % (name, i - t, cut, gaps, silent * 1000.0 / rate))
sys.exit(0 if cut <= 250 else 1)
PY
}

echo "== the track reaches the device through DirectSound"
heard ds.raw moving.vxa
same_sound DirectSound ds.raw || fail "DirectSound lost the end of the track"

echo "== the track reaches the device through waveOut (/Z)"
heard wave.raw moving.vxa /Z
same_sound waveOut wave.raw || fail "waveOut lost the end of the track"

# Shows the still clip with blitting style $1 and reads its window back into shot$1.png once
# the picture stands; the player is not waited for.
shot() {
  timeout 30 "$wine" vexaplay.exe still.vxa "/B$1" >player.out 2>&1 &
  local pid=$! id=
  for _ in $(seq 150); do
    id=$(xwininfo -root -children 2>/dev/null | grep -F '"Vexa Video Player": ' | awk '{ print $1 }' || true)
    [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable" && break
    id=
    sleep 0.05
  done
  [ -n "$id" ] || fail "style $1: no player window ($(cat player.out))"
  sleep 0.6
  xwd -id "$id" | convert xwd:- -alpha off "shot$1.png"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

echo "== the RGB DirectDraw styles show the decoded frame pixel for pixel"
for style in 1 9 10; do
  shot "$style"
  differing=$(compare -metric AE expected00001.png "shot$style.png" null: 2>&1 || true)
  [ "$differing" = "0" ] || fail "style $style: the window differs from the decoded frame in $differing pixels"
  echo "   style $style: pixel-exact"
done

# Wine turns YUV surfaces into the screen's RGB by its own formula, so these come close to the
# decoded frame but not to the value; a swapped plane or byte order lands far off.
echo "== the YUV off-screen styles show the decoded frame through Wine's conversion"
for style in 6 7 8; do
  shot "$style"
  error=$(compare -metric RMSE expected00001.png "shot$style.png" null: 2>&1 | sed 's/.*(\(.*\))/\1/' || true)
  awk -v e="$error" 'BEGIN { exit !(e < 0.06) }' ||
    fail "style $style: the window is far from the decoded frame (root mean square error $error)"
  echo "   style $style: root mean square error $error of full scale"
done

echo "== all sound and DirectDraw checks under Wine passed"
