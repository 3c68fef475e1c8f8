#!/usr/bin/env bash
# The programs a player would otherwise run, measured as bench/run.sh measures the game, on the
# same display and in the same run: Debian's DOS emulator (dosbox) at its prompt and a Doom
# source port (chocolate-doom with freedoom) at its title, both in software with dummy audio.
#   bench/peers.sh RUNS SECONDS
# Prints a line a figure: "PEER KIND VALUE" (KIND: start, the ms from exec to the first picture;
# cpu, the % of one core standing still over SECONDS), or "PEER missing" when it is not
# installed (tools/setup.sh: apt-get install dosbox chocolate-doom freedoom).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
runs=${1:-1}
seconds=${2:-20}
python=/usr/bin/python3
home=$(mktemp -d /tmp/delvorix-peers-XXXXXX)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT

doom_wad=/usr/share/games/doom/freedoom1.wad
declare -A command=(
  [dosbox]="dosbox"
  [chocolate-doom]="/usr/games/chocolate-doom -iwad $doom_wad -window -nomusic"
)

# Nanoseconds on the CPU of every thread of PID.
cpu_ns() {
  local t n total=0
  for t in /proc/"$1"/task/*; do
    read -r n _ <"$t/schedstat" 2>/dev/null && total=$((total + n))
  done
  echo "$total"
}

for peer in dosbox chocolate-doom; do
  # shellcheck disable=SC2086 # the command's words
  set -- ${command[$peer]}
  if ! command -v "$1" >/dev/null || { [ "$peer" = chocolate-doom ] && [ ! -e "$doom_wad" ]; }; then
    echo "$peer missing"
    continue
  fi
  export HOME=$home SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
  for run in $(seq "$runs"); do
    line=$(cd "$home" && timeout 30 "$python" "$OLDPWD/bench/start_latency.py" "$DISPLAY" "$@" 2>/dev/null </dev/null)
    # (The source port prints as it starts, on the same line.)
    picture=$(grep -o "created .*" <<<"$line" | awk '{print $8}')
    [ -n "$picture" ] && [ "$picture" != none ] && echo "$peer start $picture"
    (cd "$home" && exec "$@" >/dev/null 2>&1 </dev/null) &
    pid=$!
    sleep 5
    a=$(cpu_ns "$pid")
    t0=$(date +%s%N)
    sleep "$seconds"
    b=$(cpu_ns "$pid")
    t1=$(date +%s%N)
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=""
    awk -v p="$peer" -v a="$a" -v b="$b" -v t0="$t0" -v t1="$t1" \
      'BEGIN { printf "%s cpu %.3f\n", p, 100 * (b - a) / (t1 - t0) }'
  done
done
