# Sourced by the checks in this folder: the Windows player under Wine (64-bit) on an X server of
# the check's own. A check calls wine_start WORKDIR first; its exit stops the player, Wine's
# server for the prefix and the X server. The prefix is WINEPREFIX when set (run.sh makes one for
# all the checks), else one made in WORKDIR.
wine=${VEXA_WINE:-/usr/lib/wine/wine64}
wineserver=${VEXA_WINESERVER:-/usr/lib/wine/wineserver}
export WINEDEBUG=-all
# No installers for the .NET and HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset VEXA_PLATFORM

fail() { echo "FAIL: $*" >&2; exit 1; }
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }

# Makes the prefix at $1 unless it is there already.
wine_make_prefix() {
  [ -f "$1/system.reg" ] && return
  WINEPREFIX=$1 DISPLAY= "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot could not make $1"
  WINEPREFIX=$1 "$wineserver" -w
}

wine_stop() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  "$wineserver" -k 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  return 0
}

wine_start() {
  work=$1
  rm -rf "$work" && mkdir -p "$work"
  cd "$work"
  if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=$work/prefix
    wine_make_prefix "$WINEPREFIX"
  fi
  trap wine_stop EXIT
  # The server takes a free display itself, or VEXA_XVFB_DISPLAY (a number) where that is given.
  # It does not reset when its last client leaves, which would cut off one just connecting.
  Xvfb ${VEXA_XVFB_DISPLAY:+":$VEXA_XVFB_DISPLAY"} -noreset -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>display >/dev/null 2>&1 &
  xvfb=$!
  local number=
  for _ in $(seq 200); do
    number=$(cat display)
    [ -n "$number" ] && break
    sleep 0.05
  done
  [ -n "$number" ] || fail "Xvfb did not start"
  export DISPLAY=:$number
  # A check made recently: the update question stays away.
  printf '[Tarn Video Tools]\r\nLastVersionCheckDate=9999-12-31\r\n' >"$WINEPREFIX/drive_c/windows/win.ini"
  echo "X server $DISPLAY, Wine prefix $WINEPREFIX"
}

# Waits for a shown top-level window whose title is exactly $1; prints its id.
window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.05
  done
  fail "no window titled '$1'"
}

# Types key $2 into window $1. Wine takes the keys of the test extension, sent to the window that
# has the focus, rather than events sent to a window.
key() { xdotool windowfocus "$1" 2>/dev/null || true; xdotool key "$2"; }

# How long window $1 keeps size $2 (WIDTHxHEIGHT), in seconds from time $3 (default now): how
# long a clip of that size played, until the closing clip (of another size) came or the window
# went.
shown_for() {
  local from=${3:-$(now)} size
  while size=$(xwininfo -id "$1" 2>/dev/null | awk '/^  Width/ { w = $NF } /^  Height/ { h = $NF }
                                                   END { if (w) print w "x" h }') &&
        [ "$size" = "$2" ]; do
    sleep 0.05
  done
  seconds "$from" "$(now)"
}

# Runs program $1 under Wine in the background with the arguments after it; sets pid and
# started.
start() {
  "$wine" "$@" >player.out 2>player.err &
  pid=$!
  started=$(now)
}
# Waits for the program, or fails once $1 seconds (default 60) have passed; sets code and took.
finish() {
  local most=${1:-60} waited=0
  while kill -0 "$pid" 2>/dev/null; do
    ((waited++ < most * 20)) || fail "the player still runs after $most s"
    sleep 0.05
  done
  code=0
  wait "$pid" || code=$?
  pid=
  took=$(seconds "$started" "$(now)")
}
