#!/usr/bin/env bash
# Whether two builds' autoplayers play the same games, byte for byte: for a faster autoplayer,
# run once with the build before the change and once with the build after it, on one base.
#   bench/autoplay_same.sh OLD_BUILD NEW_BUILD [HOURS] [GAMES]
# Each build folder holds delvorix, its picture files and autoplay_bench. Compared:
#   - a headless session of HOURS emulated hours (10 by default) played by the autoplayer
#     through the program itself: a dump every 10 s, a screenshot every 10 minutes, and the score
#     file at the end;
#   - GAMES seeded games (20 by default) of autoplay_bench with the player's log: every key it
#     sent with its moment, what it thought before it, and each scene's score and men.
# Prints what differs and exits 1 when anything does; keeps nothing.
set -uo pipefail
old=$(realpath "${1:?usage: bench/autoplay_same.sh OLD_BUILD NEW_BUILD [HOURS] [GAMES]}")
new=$(realpath "${2:?usage: bench/autoplay_same.sh OLD_BUILD NEW_BUILD [HOURS] [GAMES]}")
hours=${3:-10}
games=${4:-20}
work=$(mktemp -d /tmp/delvorix-same-XXXXXX)
trap 'rm -rf "$work"' EXIT

seconds=$((hours * 3600))
awk -v end="$seconds" 'BEGIN {
  for (t = 10; t < end; t += 10) {
    printf "at %d dump dump-%06d.txt\n", t, t
    if (t % 600 == 0) printf "at %d shot shot-%06d.png\n", t, t
  }
  printf "at %d end\n", end
}' >"$work/session.txt"

play() {  # BUILD NAME
  local dir=$work/$2
  mkdir -p "$dir/session" "$dir/bench"
  cp "$1/DELVORIX.OVL" "$1/DELVORIX.OV1" "$dir/session/"
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$dir/session" && "$1/delvorix" --headless "$work/session.txt" --autoplay >"$dir/out.txt" 2>&1)
  echo "status $?" >>"$dir/out.txt"
  t1=$(date +%s.%N)
  echo "$2: $hours h session in $(echo "$t1 - $t0" | bc) s of wall time"
  mv "$dir/out.txt" "$dir/session/out.txt"
  # The bench's own timing lines and the folder it names vary from run to run.
  (cd "$dir/bench" && AUTOPLAY_LOG=1 AUTOPLAY_TRACE=1 AUTOPLAY_THREADS=1 AUTOPLAY_PICTURE=0 \
    AUTOPLAY_GAMES=$games "$1/autoplay_bench" 2>&1 |
    grep -vE '^(BM_|-----|Benchmark |Running |Run on|CPU Caches|  L[123] |Load Average|[0-9]{4}-[0-9]{2}-|\*\*\*)' \
      >log.txt)
}

play "$old" old
play "$new" new
echo "old: $(ls "$work/old/session" | grep -c dump) dumps, $(grep -c '^key ' "$work/old/bench/log.txt") keys in play logged"
if diff -r "$work/old" "$work/new" >"$work/diff.txt"; then
  echo "same: the session's dumps, shots and score file, and every logged key and thought"
  exit 0
fi
echo "DIFFERENT:"
head -40 "$work/diff.txt"
exit 1
