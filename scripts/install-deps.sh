#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing VexaPlay need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev libx11-dev libpng-dev libturbojpeg0-dev libyuv-dev
  libsndfile1-dev xvfb x11-apps x11-utils xdotool xfonts-base imagemagick python3
  g++-mingw-w64-x86-64-posix wine64 fonts-wine
  pulseaudio
  desktop-file-utils xdg-utils libfile-mimeinfo-perl shared-mime-info man-db groff-base
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  echo "install-deps: everything is installed"
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
