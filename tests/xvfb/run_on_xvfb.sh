#!/usr/bin/env bash
# Runs a program on an X server of its own at the given depth: run_on_xvfb.sh DEPTH PROGRAM...
# The server takes the first free display from VEXA_XVFB_FIRST (default 100) on; its screen is
# VEXA_XVFB_SIZE (default 640x480). It does not reset when its last client leaves: a client that
# connects just as the one before it ends would otherwise be cut off by the reset.
set -euo pipefail
depth=$1
shift
first=${VEXA_XVFB_FIRST:-100}
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null' EXIT
for display in $(seq "$first" $((first + 60))); do
  [ -e "/tmp/.X$display-lock" ] && continue
  Xvfb ":$display" -noreset -screen 0 "${VEXA_XVFB_SIZE:-640x480}x$depth" -nolisten tcp >/dev/null 2>&1 &
  server=$!
  # The display is ours once our server holds its lock and listens.
  owner=
  for _ in $(seq 200); do
    kill -0 "$server" 2>/dev/null || break
    owner=$({ tr -d ' \n' <"/tmp/.X$display-lock"; } 2>/dev/null || true)
    [ "$owner" = "$server" ] && [ -S "/tmp/.X11-unix/X$display" ] && break
    sleep 0.05
  done
  if kill -0 "$server" 2>/dev/null && [ "$owner" = "$server" ]; then
    DISPLAY=":$display" VEXA_PLATFORM=sdl SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$@"
    exit $?
  fi
  server=  # another server took this display first
done
echo "run_on_xvfb.sh: no free X display" >&2
exit 1
