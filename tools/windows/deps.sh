#!/usr/bin/env bash
# Builds zlib, libpng and SDL2 for 64-bit Windows from Debian's own source packages, once, into
# PREFIX (tools/windows/deps.sh PREFIX). The sources come through a deb-src list of this
# script's own, with apt's state kept beside the prefix, so the machine's apt setup is not
# touched. The versions are pinned and each .dsc is checked against the checksum kept here;
# dpkg-source then checks the tarballs against the .dsc.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
prefix="$(realpath -m "$1")"
work="$prefix.src"
stamp="$prefix/.built"
triple=x86_64-w64-mingw32

# name version sha256-of-the-dsc
deps=(
  "zlib 1:1.2.13.dfsg-1 3fa1e6b2fc525062aa88207dda52fed8e045373c809d362fe8a2bfbf7cf515a8"
  "libpng1.6 1.6.39-2+deb12u5 7b86211030a34deb6b0a2cd7e1d9db0fe92443fd30cab537fb89b1e7f7c9f188"
  "libsdl2 2.26.5+dfsg-1 95b9a18130d98164e7856eca8ac1a2eb65d822ac4872ef8862ceed2cb1662136"
)
wanted="$(printf '%s\n' "${deps[@]}"; cat "$0" $(ls "$here"/patches/*.patch 2>/dev/null) | sha256sum)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  exit 0
fi
rm -rf "$prefix" "$work"
mkdir -p "$work"/apt/{lists/partial,cache/archives/partial,etc} "$prefix"
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
  >"$work/apt/etc/sources.list"
apt_opts=(-q -o "Dir::Etc::SourceList=$work/apt/etc/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o Debug::NoLocking=1
  -o APT::Sandbox::User=root)
echo "windows: fetching Debian's sources of zlib, libpng and SDL2"
apt-get "${apt_opts[@]}" update >/dev/null
cd "$work"
for dep in "${deps[@]}"; do
  read -r name version sum <<<"$dep"
  apt-get "${apt_opts[@]}" source --download-only "$name=$version" >/dev/null
  dsc="$(ls "${name}_${version#*:}.dsc")"
  echo "$sum  $dsc" | sha256sum -c --quiet - || { echo "windows: $dsc is not the one pinned" >&2; exit 1; }
  # The .dsc's own signature needs Debian's developer keyring; the pinned checksum stands in.
  dpkg-source -x "$dsc" "$name" >/dev/null 2>"$name.log" || { cat "$name.log" >&2; exit 1; }
  for patch in "$here"/patches/"$name"-*.patch; do
    [ -e "$patch" ] && patch -d "$name" -p1 -s <"$patch"
  done
done

jobs="$(nproc)"
cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64-x86_64.cmake"
  -DDELVORIX_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")

echo "windows: building zlib"
# Debian's repack leaves out win32/, which zlib's own build wants for its DLL: the static
# library is all that is needed, built here from its sources.
(cd zlib && mkdir -p out && for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite \
    infback inffast inflate inftrees trees uncompr zutil; do
   $triple-gcc-posix -O2 -D_LARGEFILE64_SOURCE=1 -c "$c.c" -o "out/$c.o"
 done && $triple-ar rcs out/libz.a out/*.o)
mkdir -p "$prefix"/{include,lib/pkgconfig}
cp zlib/zlib.h zlib/zconf.h "$prefix/include/"
cp zlib/out/libz.a "$prefix/lib/"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<PC
prefix=$prefix
Name: zlib
Description: zlib compression library
Version: 1.2.13
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
PC

echo "windows: building libpng"
cmake -S libpng1.6 -B libpng1.6/out "${cross[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
cmake --build libpng1.6/out -- -l "$jobs" >/dev/null
cmake --install libpng1.6/out >/dev/null

echo "windows: building SDL2"
# Only what the game uses: video, events, audio, controllers and timers. The DLL is what
# players get beside the program, as SDL's licence expects.
sdl_options=(-DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF -DSDL_HAPTIC=OFF
  -DSDL_SENSOR=OFF -DSDL_LOCALE=OFF -DSDL_POWER=OFF -DSDL_MISC=OFF -DSDL_VULKAN=OFF)
cmake -S libsdl2 -B libsdl2/out "${cross[@]}" "${sdl_options[@]}" >/dev/null
cmake --build libsdl2/out -- -l "$jobs" >/dev/null
cmake --install libsdl2/out >/dev/null
$triple-strip --strip-unneeded "$prefix/bin/SDL2.dll"

echo "$wanted" >"$stamp"
echo "windows: the libraries are in $prefix"
