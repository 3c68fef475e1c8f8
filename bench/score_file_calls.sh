#!/usr/bin/env bash
# The system calls of 20 s of play in the window, from a level's start, with no score file in
# the game folder: the look at the folder's files should cost none a second.
# usage: bench/score_file_calls.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="$(cd "$1" && pwd)"
seconds="${2:-20}"
command -v strace >/dev/null || { echo "needs strace" >&2; exit 1; }
work="$(mktemp -d "${TMPDIR:-/tmp}/score-calls-XXXXXX")"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
game=
finish() {
  if [ -n "$game" ]; then
    kill "$game" 2>/dev/null || true
    wait "$game" 2>/dev/null || true
  fi
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display")"
export SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME="$work/config"
mkdir -p "$work/folder" "$XDG_CONFIG_HOME"
"$build/delvorix" --game-folder "$work/folder" --pictures "$build" &
game=$!
sleep 2
window="$(xdotool search --sync --pid "$game" | head -n 1)"
# Past the title into level 1 (the title takes keys after its opening), then play stands still.
sleep 6
xdotool key --window "$window" Return
sleep 3
timeout -s INT "$seconds" strace -f -qq -p "$game" -o "$work/trace" || true
echo "$seconds s of play, $(grep -vc resumed "$work/trace") system calls in all"
echo "calls naming the game's files:"
grep 'DELVORIX\.\(SCR\|BAD\)' "$work/trace" | sed -E 's/^[0-9]+ +//; s/\(.*//' | sort | uniq -c ||
  echo "  none"
echo "by call:"
grep -v 'DELVORIX\.\(OVL\|OV1\)' "$work/trace" | grep -v resumed |
  sed -E 's/^[0-9]+ +//; s/\(.*//' | sort | uniq -c | sort -rn | head -12
