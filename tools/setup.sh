# Shared by ./run and ./test: installs what is missing on a Debian or Ubuntu machine.
packages=(g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev libgtest-dev libgmock-dev
          libbenchmark-dev xvfb xauth xdotool man-db openbox)

# apt_install WHAT PACKAGE...: installs those of the packages that are missing, with sudo when
# not root; without sudo, says in one line what is missing and how to install it, and fails.
apt_install() {
  local what=$1 missing=() p
  shift
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "tools/setup.sh: $what needs ${missing[*]}; as root: apt-get install ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

install_missing() { apt_install "the build" "${packages[@]}"; }

# Ends the Xvfb that start_xvfb started, and waits for it to remove its lock and socket.
stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=
}

start_xvfb() {
  # Xvfb picks a free display itself and writes its number when it is ready, so that several
  # runs side by side never share one server. -noreset: by default the server resets whenever
  # its last client leaves, and a client that connects meanwhile is refused; with tests opening
  # and closing windows side by side, that moment comes often.
  local fifo n
  fifo="$(mktemp -u "${TMPDIR:-/tmp}/delvorix-xvfb.XXXXXX")"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap stop_xvfb EXIT
  n="$(timeout 10 head -n 1 "$fifo" || true)"
  rm -f "$fifo"
  if [ -z "$n" ]; then
    echo "could not start Xvfb" >&2
    return 1
  fi
  export DISPLAY=":$n"
}

# Optional, for the game in a web browser: emscripten builds it (./run --web), chromium runs its
# test. Large, and needed by nothing else, so they have a list and a function of their own:
# `install_web` for the build, `install_web browser` for the test as well.
# zlib1g-dev: the home screen icons are drawn and packed on this machine.
web_packages=(emscripten node-acorn zlib1g-dev)
browser_packages=(chromium)

install_web() {
  local wanted=("${web_packages[@]}")
  [ "${1:-}" = browser ] && wanted+=("${browser_packages[@]}")
  # Debian's emscripten finds its JavaScript modules there.
  export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
  apt_install "the web version" "${wanted[@]}"
}

# For the Debian package (./run --package and --release, ./test): lintian, large and needed by
# nothing else; dpkg-dev's dpkg-shlibdeps, which works out the package's dependencies; appstream,
# whose appstreamcli checks the AppStream file.
package_packages=(lintian dpkg-dev appstream)

install_package_tools() { apt_install "the package's check" "${package_packages[@]}"; }

# For the Windows build (./run --windows) and its tests under Wine (./test): Debian's mingw-w64
# with posix threads, Wine, NSIS, zip, and dpkg-dev for `apt-get source`. Large, and needed by
# nothing else, so a list and a function of their own.
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                  mingw-w64-x86-64-dev wine wine64 nsis zip unzip dpkg-dev python3)

install_windows() { apt_install "the Windows build" "${windows_packages[@]}"; }
