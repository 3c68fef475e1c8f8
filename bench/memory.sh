#!/usr/bin/env bash
# The headless program's peak memory against the length of a session: scripts of 10 s to
# BENCH_MEMORY_HOURS hours (a key every quarter second, read as the session goes) and the
# autoplayer over the same lengths. Prints one line a run and the slope from the hour's run to
# the longest, in KB an hour; a flat program stays near 0. (The first hour is left out of the
# slope: its first games reach the working set once, which a 10 s run has not yet done.)
#   bench/memory.sh [BINARY]     the release build's delvorix by default
#   BENCH_MEMORY_HOURS=10        the longest session, in emulated hours
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

binary=$(realpath -m "${1:-build-bench-rel/delvorix}")  # the runs start in their own folder
hours=${BENCH_MEMORY_HOURS:-10}
pictures=$(dirname "$binary")
for need in "$binary" "$pictures/DELVORIX.OVL" "$pictures/DELVORIX.OV1" /usr/bin/time; do
  [ -e "$need" ] || { echo "memory: $need is missing (build the release first)" >&2; exit 2; }
done
work=$(mktemp -d /tmp/delvorix-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$pictures/DELVORIX.OVL" "$pictures/DELVORIX.OV1" "$work/"

# Arrow keys every quarter second for SECONDS, then the end.
keys() {
  awk -v s="$1" 'BEGIN {
    split("left up right down", k, " ")
    for (i = 1; i * 0.25 <= s; i++) printf "at %.2f key %s\n", i * 0.25, k[(i - 1) % 4 + 1]
    printf "at %.2f end\n", s + 1
  }'
}

# Peak resident KB of one headless run in a fresh game folder.
peak() {
  local script=$1
  shift
  rm -f "$work/DELVORIX.SCR"
  (cd "$work" && /usr/bin/time -f %M "$binary" --headless "$script" "$@" 2>&1 >/dev/null | tail -n 1)
}

slope() { awk -v a="$1" -v b="$2" -v h="$3" 'BEGIN {printf "%.1f", (b - a) / h}'; }

for kind in script autoplay; do
  first="" last=""
  for seconds in 10 3600 $((hours * 3600)); do
    if [ "$kind" = script ]; then
      keys "$seconds" >"$work/s.txt"
      kb=$(peak "$work/s.txt")
      size=$(stat -c %s "$work/s.txt")
    else
      echo "at $seconds end" >"$work/s.txt"
      kb=$(peak "$work/s.txt" --autoplay)
      size=$(stat -c %s "$work/s.txt")
    fi
    printf 'memory: %-8s %6d s of session, script %9d bytes: peak %6d KB\n' \
      "$kind" "$seconds" "$size" "$kb"
    [ "$seconds" = 3600 ] && first=$kb
    last=$kb
  done
  echo "memory: $kind slope $(slope "$first" "$last" "$((hours - 1))") KB an hour from 1 h to $hours h"
done
