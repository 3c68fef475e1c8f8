#!/usr/bin/env bash
# tools/windows/build.sh BUILD DOCPICTURES [CMAKE OPTIONS...]: the Windows programs and their
# downloads in BUILD, cross-built with mingw-w64. The libraries are built once, into BUILD/deps;
# DOCPICTURES, a native build's, draws the icon.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$1" drawer="$2"
shift 2
tools/windows/deps.sh "$build/deps"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
  -DDELVORIX_WINDOWS_PREFIX="$PWD/$build/deps" -DDELVORIX_ICON_DRAWER="$drawer" \
  -DCMAKE_BUILD_TYPE=Release -DDELVORIX_TESTS=OFF -DDELVORIX_BENCH=OFF -DDELVORIX_WERROR=ON "$@" >/dev/null
cmake --build "$build" --target all downloads -- -l "$(nproc)"
