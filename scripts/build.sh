#!/usr/bin/env bash
# Builds one configuration into build/NAME: release (default), asan, tsan, fuzz, bench or windows
# (the player for 64-bit Windows, cross-built with mingw-w64); with targets after the name, only
# those.
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:-release}
shift || true
# The sanitizer builds take -O1 with line tables only: about half the compile time of -O2 -g,
# with stack traces that still name every file and line.
checked=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
         "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
case "$name" in
  release) flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) flags=("${checked[@]}" -DVEXA_SANITIZE=ON) ;;
  tsan) flags=("${checked[@]}" -DVEXA_TSAN=ON) ;;
  fuzz) flags=("${checked[@]}" -DVEXA_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  bench) flags=(-DCMAKE_BUILD_TYPE=Release -DVEXA_BENCH=ON -DVEXA_TESTS=OFF) ;;
  windows)
    # The build-time generators of the closing clip and the icon run here, so they come from the
    # native build.
    "$0" release make_closing_clip make_icon
    flags=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake"
           -DVEXA_HOST_MAKE_CLOSING_CLIP="$PWD/build/release/src/make_closing_clip"
           -DVEXA_HOST_MAKE_ICON="$PWD/build/release/src/make_icon") ;;
  *) echo "build.sh: unknown configuration '$name'" >&2; exit 2 ;;
esac
cmake -S . -B "build/$name" -G Ninja "${flags[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "build/$name" "${targets[@]}"
