#!/usr/bin/env bash
# A release and the check that it can be made again byte for byte.
#
#   tools/release.sh make OUT
#     The release of the checkout's commit in the folder OUT: the source tarball (git archive),
#     the Debian package and the page (a folder any static web server serves, zipped), all built
#     from the tarball itself, and SHA256SUMS. Work in progress is not in it.
#   tools/release.sh check NATIVE [WEB]
#     Builds the source again in a folder of its own under TMPDIR and compares with the builds
#     in NATIVE (a release build, as ./test makes it) and WEB (a web build): the program, the
#     picture files, the Debian package and the page's zip must be the same bytes, and so must
#     two source tarballs made at two times.
#
# Every file's date is the commit's (SOURCE_DATE_EPOCH); the builds write no folder of theirs
# into any file (-ffile-prefix-map); the archives list their files in sorted order, owned by
# root.
set -euo pipefail
umask 022  # the files made have the same modes for everyone
cd "$(dirname "$0")/.."

version="$(sed -n 's/^project(delvorix VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)"
name="delvorix-$version"

in_git() { command -v git >/dev/null && git rev-parse --git-dir >/dev/null 2>&1; }

# quiet COMMAND...: its output only when it fails.
quiet() {
  local said
  if ! said="$("$@" 2>&1)"; then
    echo "$said" | tail -40 >&2
    echo "release: failed: $*" >&2
    return 1
  fi
}

# The commit's time, which every file of the release takes.
source_epoch() {
  if in_git; then
    git log -1 --format=%ct HEAD
  else
    sed -n 's/^[0-9a-f]* \([0-9]*\)$/\1/p' tools/package/commit.txt
  fi
}

# tarball OUT.tar.gz: the commit's files under delvorix-VERSION/, as git archive lists them.
tarball() {
  git -c tar.umask=0022 archive --format=tar --prefix="$name/" HEAD | gzip -9 -n >"$1"
}

# native SOURCE BUILD [OPTION...]: the release program and all that the package installs.
native() {
  local source=$1 build=$2
  shift 2
  quiet cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDELVORIX_TESTS=OFF \
    -DDELVORIX_BENCH=OFF "$@"
  quiet cmake --build "$build" -- -l "$(nproc)"
}

# deb BUILD OUT: the Debian package of BUILD into the folder OUT; prints its path.
deb() {
  mkdir -p "$2"
  (cd "$1" && quiet cpack -G DEB -B "$2")
  rm -rf "$2/_CPack_Packages"
  ls "$2"/delvorix_*.deb
}

# web SOURCE BUILD [OPTION...]: the page, in BUILD/web.
web() {
  local source=$1 build=$2
  shift 2
  export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
  quiet emcmake cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDELVORIX_WEB=ON -DDELVORIX_TESTS=OFF -DDELVORIX_BENCH=OFF "$@"
  quiet cmake --build "$build" -- -l "$(nproc)"
}

# web_zip BUILD OUT.zip: the page's folder, zipped under delvorix-VERSION-web/.
web_zip() {
  python3 tools/package/zipdir.py "$1/web" "$2" "$name-web" "$SOURCE_DATE_EPOCH"
}

make_release() {
  local out=$1
  in_git || { echo "release: a release is made from a git checkout" >&2; exit 1; }
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "release: the checkout has uncommitted changes; the release is of commit $(git rev-parse --short=12 HEAD) without them"
  fi
  export SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH="$(source_epoch)"
  rm -rf "$out"
  mkdir -p "$out"
  out="$(cd "$out" && pwd)"
  local work="$out.work"
  rm -rf "$work"
  mkdir -p "$work"
  tarball "$out/$name.tar.gz"
  # Everything else is built from the tarball, as anyone who downloads it builds it.
  tar -xzf "$out/$name.tar.gz" -C "$work"
  echo "release: building the program and the package"
  native "$work/$name" "$work/native"
  cp "$(deb "$work/native" "$work/deb")" "$out/"
  echo "release: building the page"
  web "$work/$name" "$work/web"
  web_zip "$work/web" "$out/$name-web.zip"
  # The Windows downloads, where this machine has the cross-compiler and NSIS (./run --release
  # installs them when it can).
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v makensis >/dev/null; then
    echo "release: building the Windows downloads"
    quiet cmake --build "$work/native" --target docpictures
    # Its folder is named from the source tree it builds.
    quiet "$work/$name/tools/windows/build.sh" ../windows "$work/native/docpictures"
    cp "$work/windows/$name-windows-x64.zip" "$work/windows/$name-setup.exe" "$out/"
  else
    echo "release: no mingw-w64 or NSIS here: the Windows downloads are left out"
  fi
  local files
  files="$(cd "$out" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort)"
  (cd "$out" && echo "$files" | xargs sha256sum >"$work/SHA256SUMS" && mv "$work/SHA256SUMS" .)
  rm -rf "$work"
  echo "release: $out"
  (cd "$out" && echo "$files" | xargs stat -c '  %n  %s bytes' && cat SHA256SUMS)
}

# Tells where two files differ, if they do; 1 when they differ.
same() {
  local what=$1 a=$2 b=$3
  if cmp -s "$a" "$b"; then
    echo "  same: $what ($(stat -c %s "$a") bytes)"
    return 0
  fi
  echo "  DIFFERENT: $what"
  echo "    $a"
  echo "    $b"
  cmp "$a" "$b" | sed 's/^/    /' || true
  command -v diffoscope >/dev/null && diffoscope "$a" "$b" | head -40 | sed 's/^/    /'
  return 1
}

check() {
  local native_a=$1 web_a=${2:-}
  export SOURCE_DATE_EPOCH
  SOURCE_DATE_EPOCH="$(source_epoch)"
  local work
  work="$(mktemp -d "${TMPDIR:-/tmp}/delvorix-again-XXXXXX")"
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  # The checkout's files as they are now, work in progress too, in another folder, with the
  # commit written where a tarball has it.
  local copy="$work/another/folder/src"
  mkdir -p "$copy"
  if in_git; then
    git ls-files -z --cached --others --exclude-standard |
      tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$copy"
    git log -1 --format='%H %ct' >"$copy/tools/package/commit.txt"
  else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$copy"
  fi
  local failed=0
  echo "reproducible: building again in $copy"
  native "$copy" "$work/native" -DDELVORIX_WERROR="${DELVORIX_WERROR:-OFF}"
  # The first build was made for playing; the package wants the rest of it too.
  quiet cmake --build "$native_a" -- -l "$(nproc)"
  for file in delvorix DELVORIX.OVL DELVORIX.OV1; do
    same "$file" "$native_a/$file" "$work/native/$file" || failed=1
  done
  local deb_a deb_b
  deb_a="$(deb "$native_a" "$work/deb-a")"
  deb_b="$(deb "$work/native" "$work/deb-b")"
  same "$(basename "$deb_a")" "$deb_a" "$deb_b" || failed=1
  if [ -n "$web_a" ]; then
    web "$copy" "$work/web" -DDELVORIX_WERROR="${DELVORIX_WERROR:-OFF}"
    web_zip "$web_a" "$work/web-a.zip"
    web_zip "$work/web" "$work/web-b.zip"
    same "the page's zip" "$work/web-a.zip" "$work/web-b.zip" || failed=1
  else
    echo "  the page is not compared: no web build was given"
  fi
  if in_git; then
    tarball "$work/a.tar.gz"
    sleep 1  # another second: nothing in it may come from the clock
    tarball "$work/b.tar.gz"
    same "$name.tar.gz" "$work/a.tar.gz" "$work/b.tar.gz" || failed=1
  fi
  [ "$failed" = 0 ] || { echo "reproducible: the builds differ"; return 1; }
  echo "reproducible: the same bytes from two folders"
}

case "${1:-}" in
  make)
    [ $# -eq 2 ] || { echo "usage: tools/release.sh make OUT" >&2; exit 2; }
    make_release "$2"
    ;;
  check)
    if [ $# -lt 2 ] || [ $# -gt 3 ]; then
      echo "usage: tools/release.sh check NATIVE [WEB]" >&2
      exit 2
    fi
    native_a="$(cd "$2" && pwd)"
    web_a=""
    [ $# -eq 3 ] && web_a="$(cd "$3" && pwd)"
    check "$native_a" "$web_a"
    ;;
  *)
    echo "usage: tools/release.sh make OUT | check NATIVE [WEB]" >&2
    exit 2
    ;;
esac
