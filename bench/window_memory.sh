#!/usr/bin/env bash
# The window's resident memory over a long demo: the autoplayer plays game after game at its
# human pace, in real time, and the window's VmRSS is read every BENCH_WINDOW_EVERY seconds.
# Prints the first and last readings and the slope after the warm-up of the first games (least
# squares over the readings past BENCH_WINDOW_WARMUP seconds), in KB an hour.
#   bench/window_memory.sh [BINARY]   the release build's delvorix by default; needs DISPLAY
#   BENCH_WINDOW_MINUTES=30           how long the demo runs
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

binary=$(realpath -m "${1:-build-bench-rel/delvorix}")
minutes=${BENCH_WINDOW_MINUTES:-30}
every=${BENCH_WINDOW_EVERY:-20}
warmup=${BENCH_WINDOW_WARMUP:-600}
pictures=$(dirname "$binary")
for need in "$binary" "$pictures/DELVORIX.OVL" "$pictures/DELVORIX.OV1"; do
  [ -e "$need" ] || { echo "window memory: $need is missing (build the release first)" >&2; exit 2; }
done
[ -n "${DISPLAY:-}" ] || { echo "window memory: no DISPLAY" >&2; exit 2; }
work=$(mktemp -d /tmp/delvorix-winmem-XXXXXX)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$pictures/DELVORIX.OVL" "$pictures/DELVORIX.OV1" "$work/"
mkdir -p "$work/config"

(cd "$work" && XDG_CONFIG_HOME="$work/config" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" \
  exec "$binary" --autoplay >/dev/null 2>&1) &
pid=$!

rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null; }

: >"$work/rss.txt"
start=$(date +%s)
end=$((start + minutes * 60))
while [ "$(date +%s)" -lt "$end" ]; do
  sleep "$every"
  kb=$(rss "$pid")
  [ -n "$kb" ] || { echo "window memory: the window ended early" >&2; exit 1; }
  echo "$(($(date +%s) - start)) $kb" >>"$work/rss.txt"
done
hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status")

awk -v warmup="$warmup" -v hwm="$hwm" -v minutes="$minutes" '
  NR == 1 { first = $2 }
  { last = $2 }
  $1 >= warmup { n++; sx += $1; sy += $2; sxx += $1 * $1; sxy += $1 * $2 }
  END {
    slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) * 3600 : 0
    printf "window memory: demo of %d min: VmRSS first %d KB, last %d KB, peak %d KB\n", minutes, first, last, hwm
    printf "window memory: slope %.1f KB an hour (past the first %d s, %d readings)\n", slope, warmup, n
  }' "$work/rss.txt"
