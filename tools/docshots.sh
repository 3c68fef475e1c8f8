#!/usr/bin/env bash
# Remakes the screenshots in docs/ from a build: tools/docshots.sh [BUILD_DIR]
# Without BUILD_DIR it uses ./run's build, build-release, setting it up first when it is not
# there; either way it builds what it needs first.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
if [ $# -ge 1 ]; then
  build="$(cd "$1" && pwd)"
else
  build="$top/build-release"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    (cd "$top" && source tools/setup.sh && install_missing)
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDELVORIX_TESTS=OFF \
      -DDELVORIX_BENCH=OFF >/dev/null
  fi
fi
cmake --build "$build" --target delvorix pictures docpictures
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$build/DELVORIX.OVL" "$build/DELVORIX.OV1" "$work/"
cat > "$work/shots.txt" <<SCRIPT
at 0.6 shot $top/docs/title-logo.png 4:3
at 3.5 shot $top/docs/title.png 4:3
at 8 key enter
at 8.5 key left
at 9.0 key left
at 9.5 key left
at 12.5 shot $top/docs/play.png 4:3
at 187 key a
at 187.2 key b
at 187.4 key c
at 203 shot $top/docs/topten.png 4:3
at 203.1 end
SCRIPT
(cd "$work" && "$build/delvorix" --headless shots.txt)
"$build/docpictures" font "$top/docs/font.png"
"$build/docpictures" picture "$build/DELVORIX.OVL" "$top/docs/spritesheet.png"
"$build/docpictures" levelmap "$build/DELVORIX.OV1" "$top/docs/levelmap.png" "$top/docs/levelmap-done.png"
echo "docs/ screenshots remade from $build"
