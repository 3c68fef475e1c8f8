#!/usr/bin/env bash
# The Windows build under Wine: tests/windows/wine_test.sh LINUX_BINARY DOCPICTURES.
# Cross-builds the programs and the downloads in build-test-windows, then plays them in a Wine
# prefix of this run's own (in TMPDIR) and on a private X server, against the Linux build:
# the golden sessions byte for byte, non-ASCII names, two games ending at once in one folder,
# bad paths, the console, the window, the installer. Wine is not Windows: what passes here
# was seen under Wine only.
set -euo pipefail
cd "$(dirname "$0")/../.."
source tools/setup.sh
linux="$1" drawer="$2"
build=build-test-windows
trap 'echo "wine: stopped by a failure at line $LINENO"' ERR
started=$SECONDS
tools/windows/build.sh "$build" "$drawer" >/dev/null
echo "wine: cross-built in $((SECONDS - started)) s"

work="$(mktemp -d "${TMPDIR:-/tmp}/delvorix-wine-XXXXXX")"
# Wine keeps its server's socket in TMPDIR and the desktop's menu entries in HOME: both here, and
# no menu entries made (winemenubuilder off).
mkdir -p "$work/tmp" "$work/home"
export TMPDIR="$work/tmp" HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" SDL_AUDIODRIVER=dummy
# The prefix's desktop takes the X server it starts with: the window's, a private one if none.
[ -n "${DISPLAY:-}" ] || start_xvfb
finish() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap finish EXIT
# One server for every run here, not one started and ended for each.
mkdir -p "$WINEPREFIX"
wineserver -p
wineboot -i >/dev/null 2>&1
failures=0
fail() {
  echo "wine: FAILED: $*"
  failures=$((failures + 1))
}
exe="$PWD/$build/delvorix-cli.exe"
gui="$PWD/$build/delvorix.exe"
pictures="$PWD/$build"

# The system module's Windows half on its own: rename, locks, file identity, folders, names.
mkdir "$work/system"
wine "$PWD/$build/system_check.exe" "$(winepath -w "$work/system")" >"$work/system.txt" 2>&1 ||
  fail "the system module: $(grep FAILED "$work/system.txt" | tr '\n' ' ')"

# Every session script, played headless on Linux and under Wine, in a fresh folder each: the
# dumps, the shots, the WAV and the score file the same to the byte.
started=$SECONDS
mkdir -p "$work/linux" "$work/windows"
for script in tests/scripts/*.txt; do
  name="$(basename "$script" .txt)"
  mkdir "$work/linux/$name" "$work/windows/$name"
  (cd "$work/linux/$name" && "$linux" --headless "$OLDPWD/$script" --wav "$name.wav" \
    --pictures "$(dirname "$linux")" >/dev/null) || fail "$name: the Linux build"
  (cd "$work/windows/$name" && wine "$exe" --headless "$OLDPWD/$script" --wav "$name.wav" \
    --pictures "$pictures" >/dev/null) || fail "$name: under Wine"
done
diff -r "$work/linux" "$work/windows" >/dev/null || fail "the sessions differ: $(diff -rq "$work/linux" "$work/windows" | head -3)"
[ -n "$(ls "$work/windows/walk")" ] || fail "the walk session left nothing to compare"
echo "wine: $(ls tests/scripts/*.txt | wc -l) sessions the same as on Linux ($((SECONDS - started)) s)"

# A game folder and a script with names beyond ASCII: the same session as walk's.
folder="$work/Spiel ö — 游戏"
mkdir "$folder"
cp tests/scripts/walk.txt "$folder/wälk ü.txt"
(cd "$folder" && wine "$exe" --headless "wälk ü.txt" --wav "wälk.wav" --pictures "$pictures" >/dev/null) ||
  fail "a non-ASCII script in a non-ASCII folder"
cmp -s "$folder/walk-push.txt" "$work/linux/walk/walk-push.txt" &&
  cmp -s "$folder/wälk.wav" "$work/linux/walk/walk.wav" || fail "the non-ASCII walk is not walk's"

# Four games that end at once in one folder: each enters the top ten, none is lost, as on Linux.
# (Without the folder's lock, entries were lost in every try of five.)
for system in linux windows; do
  mkdir "$work/both-$system"
  games=()
  for _ in 1 2 3 4; do
    if [ $system = linux ]; then
      (cd "$work/both-$system" && "$linux" --headless "$OLDPWD/tests/scripts/timelimit.txt" \
        --pictures "$(dirname "$linux")" >/dev/null) &
    else
      (cd "$work/both-$system" && wine "$exe" --headless "$OLDPWD/tests/scripts/timelimit.txt" \
        --pictures "$pictures" >/dev/null) &
    fi
    games+=($!)
  done
  wait "${games[@]}"
done
cmp -s "$work/both-linux/DELVORIX.SCR" "$work/both-windows/DELVORIX.SCR" ||
  fail "four games at once left another top ten under Wine"
cmp -s "$work/both-windows/DELVORIX.SCR" "$work/windows/timelimit/DELVORIX.SCR" &&
  fail "four games at once entered one game only"

# A read-only top ten (Windows' read-only attribute): the game's box says the score was not
# saved, the file stays as it was and nothing is left beside it.
mkdir "$work/readonly"
cp "$work/windows/timelimit/DELVORIX.SCR" "$work/readonly/"
(cd "$work/readonly" && wine cmd /c attrib +r DELVORIX.SCR &&
  wine "$exe" --headless "$OLDPWD/tests/scripts/timelimit.txt" --pictures "$pictures" >/dev/null) ||
  fail "a read-only top ten"
cmp -s "$work/readonly/DELVORIX.SCR" "$work/windows/timelimit/DELVORIX.SCR" || fail "the read-only top ten was changed"
[ "$(ls "$work/readonly")" = "$(ls "$work/windows/timelimit" | grep -v '\.wav$')" ] ||
  fail "a read-only top ten left $(ls "$work/readonly")"
cmp -s "$work/readonly/timelimit-table.png" "$work/windows/timelimit/timelimit-table.png" &&
  fail "the game did not say that the score was not saved"

# Bad paths: a clear message and status 2, nothing made.
while IFS='|' read -r args said; do
  read -ra argv <<<"$args"
  out="$(cd "$work" && wine "$exe" "${argv[@]}" 2>&1 >/dev/null)" && status=0 || status=$?
  [ "$status" = 2 ] && [[ "$out" == *"$said"* ]] || fail "$args: status $status, said: $out"
done <<'CASES'
--headless nosuch.txt|nosuch.txt: cannot read the script: No such file or directory
--headless C:\windows|C:\windows: cannot read the script: Is a directory
--headless a<b?.txt|a<b?.txt: cannot read the script: Invalid argument
--game-folder Q:\nowhere|cannot enter the game folder Q:\nowhere: No such file or directory
--game-folder \\nohost\share|cannot enter the game folder \\nohost\share
CASES

# The desktop program writes to the console, a file or a pipe it was started with.
[ "$(wine "$gui" --version | tr -d '\r')" = "$("$linux" --version)" ] ||
  fail "delvorix.exe --version says something else than Linux's"
wine "$gui" --help | grep -q -- "--headless SCRIPT" || fail "delvorix.exe --help is not there"

# The window: the title picture, F12's screenshot of it in %APPDATA%\DELVORIX (no game folder
# given), the window's settings there too (never in HOME), and a close that ends it well.
appdata="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Roaming/DELVORIX"
wine "$gui" >"$work/window.txt" 2>&1 &
pid=$!
window=
for _ in $(seq 1 60); do
  window="$(xdotool search --name '^DELVORIX' 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.5
done
if [ -z "$window" ]; then
  fail "no window"
else
  [ "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')" = 1280x960 ] ||
    fail "the window is not 1280 x 960"
  sleep 2
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key F12 2>/dev/null || true
  for _ in $(seq 1 20); do [ -f "$appdata/delvorix-001.png" ] && break; sleep 0.5; done
  wine taskkill /im delvorix.exe >/dev/null 2>&1 || fail "taskkill found no delvorix.exe"
fi
for _ in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.5; done
kill -0 "$pid" 2>/dev/null && { fail "the window did not close"; kill "$pid"; }
wait "$pid" && status=0 || status=$?
[ "$status" = 0 ] || fail "the window ended with $status: $(cat "$work/window.txt")"
[ -f "$appdata/delvorix-001.png" ] || fail "F12 left no screenshot in %APPDATA%\\DELVORIX"
[ -f "$appdata/window.conf" ] || fail "the window kept its settings elsewhere than %APPDATA%\\DELVORIX"

# The zip holds what a player needs; the installer installs for this user, adds itself to
# Apps & Features and the Start menu, and its uninstaller leaves nothing but the player's files.
version="$(sed -n 's/^project(delvorix VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
listing="$(unzip -Z1 "$build/delvorix-$version-windows-x64.zip")"
for f in delvorix.exe delvorix-cli.exe SDL2.dll DELVORIX.OVL DELVORIX.OV1 README.txt; do
  grep -qx "delvorix-$version/$f" <<<"$listing" || fail "the zip lacks $f"
done
setup="$PWD/$build/delvorix-$version-setup.exe"
wine "$setup" /S || fail "the silent install"
installed="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/Programs/DELVORIX"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\DELVORIX'
[ -f "$installed/delvorix.exe" ] && [ -f "$installed/DELVORIX.OVL" ] || fail "nothing installed"
wine reg query "$key" /v DisplayName >/dev/null 2>&1 || fail "not in Apps & Features"
ls "$WINEPREFIX/drive_c/users/$(whoami)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/DELVORIX.lnk" \
  >/dev/null 2>&1 || fail "no Start-menu entry"
[ "$(wine "$installed/delvorix-cli.exe" --version | tr -d '\r')" = "$("$linux" --version)" ] ||
  fail "the installed program does not start"
# As Apps & Features starts it: it copies itself away, starts that copy and returns.
wine "$installed/uninstall.exe" /S || fail "the uninstall"
for _ in $(seq 1 40); do [ -e "$installed" ] || break; sleep 0.5; done
[ ! -e "$installed" ] || fail "the uninstall left $(ls -A "$installed")"
wine reg query "$key" >/dev/null 2>&1 && fail "still in Apps & Features"
[ -f "$appdata/delvorix-001.png" ] || fail "the uninstall took the player's files"

[ "$failures" = 0 ] || exit 1
echo "wine: all passed (under Wine, not on Windows itself)"
