#!/usr/bin/env bash
# Measures the release program as players get it and prints one table: CPU in play with no key
# pressed, key-to-present latency, headless speed, peak memory. Builds what it needs in Release.
#   bench/run.sh                       everything, in about two minutes
#   BENCH_SOAK_GAMES=200 bench/run.sh  a shorter soak (1000 games by default)
#   BENCH_KEEP=1 bench/run.sh          keeps the game folders, logs and recordings
#   BENCH_PARTS=2 bench/run.sh         only some of 1 CPU, 2 latency, 3 speed, 4 memory
# Without DISPLAY it starts a private Xvfb. What it cannot measure, the table says, and why.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source tools/setup.sh

build="build-bench-rel"
binary=$PWD/$build/delvorix
soakGames=${BENCH_SOAK_GAMES:-1000}
cpuSeconds=20
presses=50
longHours=10
parts=${BENCH_PARTS:-1234}
want() { [[ $parts == *[$1]* ]]; }  # any of the parts named

rows=()   # "part|what|figure|aim", printed by part: 1 CPU, 2 latency, 3 speed, 4 memory
notes=()  # why something was not measured
row() { rows+=("$1|$2|$3|$4"); }
not_measured() {
  want "$1" || return 0
  notes+=("$3")
  row "$1" "$2" "not measured [${#notes[@]}]" "$4"
}
say() { echo "bench: $*" >&2; }

# Everything this script starts is ended on the way out, and its temporary folder goes.
started=()
napping=""
work=$(mktemp -d /tmp/delvorix-bench-XXXXXX)
cleanup() {
  local pid
  for pid in "${started[@]}" ${XVFB_PID:-} $napping; do
    kill "$pid" 2>/dev/null && sleep 0.2 && kill -9 "$pid" 2>/dev/null
  done
  wait 2>/dev/null
  if [ -n "${BENCH_KEEP:-}" ]; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM
# The window remembers its place in the config folder: not the player's, and each run afresh.
export XDG_CONFIG_HOME=$work/config

# ---- set-up and build ----

install_missing || say "could not install every package; going on with what is here"
# shellcheck disable=SC2034 # install_missing reads it
packages=(time)  # /usr/bin/time, for the headless program's peak memory
install_missing || true

say "building in $build"
if ! cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDELVORIX_TESTS=OFF \
  >"$work/build.log" 2>&1 ||
  ! cmake --build "$build" --target delvorix pictures >>"$work/build.log" 2>&1; then
  tail -30 "$work/build.log" >&2
  echo "bench: the release program did not build" >&2
  exit 1
fi
haveSoak=0
cmake --build "$build" --target soak_bench >>"$work/build.log" 2>&1 && haveSoak=1

# A game folder of its own for each run, with the picture files.
game_folder() {
  local d
  d=$(mktemp -d "$work/game-XXXXXX")
  cp "$build/DELVORIX.OVL" "$build/DELVORIX.OV1" "$d/"
  echo "$d"
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }  # utime + stime
audio_ticks() {  # of SDL's audio threads
  local t n=0
  for t in /proc/"$1"/task/*; do
    grep -qs '^SDLAudio' "$t/comm" && n=$((n + $(awk '{print $14 + $15}' "$t/stat")))
  done
  echo "$n"
}
now_s() { date +%s.%N; }
# A sleep that a signal to this script cuts short: bash runs its traps only between commands.
nap() {
  sleep "$1" &
  napping=$!
  wait "$napping"
  napping=""
}
wait_for_file() {  # FILE SECONDS
  local i
  for i in $(seq $(($2 * 10))); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# SIGTERM ends the program as quitting does; what does not end in three seconds is killed.
stop_game() {
  local i
  kill "$1" 2>/dev/null || { wait "$1" 2>/dev/null; return 0; }
  for i in $(seq 30); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
size() {  # KiB as KiB or MiB
  awk -v k="$1" 'BEGIN {if (k < 1024) printf "%d KiB", k; else printf "%.1f MiB", k / 1024}'
}

haveX=1
if [ -z "${DISPLAY:-}" ]; then
  if command -v Xvfb >/dev/null && start_xvfb; then
    trap cleanup EXIT  # start_xvfb sets a trap of its own
    say "a private X server on $DISPLAY"
  else
    haveX=0
  fi
fi
export SDL_VIDEODRIVER=x11

# ---- 1. CPU in play with no key pressed (and 4. the window's memory) ----

# A replay that presses Enter at the begin prompt and then nothing. It is paced to real time,
# so this is play as a player sees it, with no key from outside.
window_cpu() {
  local audio=$1 what="CPU in play, no key, ${cpuSeconds} s, $1 audio (of one core)" dir pid
  local t0 t1 c0 c1 a0 a1 end=$((10 + cpuSeconds + 5))
  dir=$(game_folder)
  printf 'at 8 key enter\nat 9 dump begin.txt\nat %d dump end.txt\nat %d end\n' \
    $((end - 1)) "$end" >"$dir/idle.txt"
  (cd "$dir" && SDL_AUDIODRIVER=$audio SDL_DISKAUDIOFILE="$dir/audio.raw" \
    exec "$binary" --replay idle.txt >"$dir/out.txt" 2>&1) &
  pid=$!
  started+=("$pid")
  if ! wait_for_file "$dir/begin.txt" 30 || ! grep -q '^Level=1$' "$dir/begin.txt"; then
    not_measured 1 "$what" "$audio audio: level 1 never began: $(head -c 200 "$dir/out.txt")" "< 1 %"
    stop_game "$pid"
    return
  fi
  sleep 1
  c0=$(cpu_ticks "$pid") a0=$(audio_ticks "$pid") t0=$(now_s)
  nap "$cpuSeconds"
  c1=$(cpu_ticks "$pid") a1=$(audio_ticks "$pid") t1=$(now_s)
  [ "$audio" = dummy ] && window_memory "$pid"
  wait_for_file "$dir/end.txt" 15
  stop_game "$pid"
  if [ -z "$c0" ] || [ -z "$c1" ] || ! grep -qs '^Level=1$' "$dir/end.txt"; then
    not_measured 1 "$what" "$audio audio: the program ended before the end of the span" "< 1 %"
    return
  fi
  share() {
    awk -v c="$1" -v hz="$(getconf CLK_TCK)" -v a="$t0" -v b="$t1" \
      'BEGIN {printf "%.2f %%", 100 * c / hz / (b - a)}'
  }
  row 1 "$what" "$(share $((c1 - c0)))" "< 1 %"
  row 1 "  of which SDL's audio thread" "$(share $((a1 - a0)))" "-"
}

# The window's resident memory by kind of mapping, from /proc/PID/smaps in play.
window_memory() {
  local pid=$1 hwm anon shm gl prog other glNames
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  [ -z "$hwm" ] && return
  awk -v bin="$binary" -v names="$work/gl-names" '
    /^[0-9a-f]+-[0-9a-f]+ / { name = $6; next }
    /^Rss:/ {
      if (name == "" || name ~ /^\[(heap|stack|anon)/) anon += $2
      else if (name ~ /SYSV/) shm += $2
      else if (name ~ /libGL|libEGL|libglapi|libgallium|libLLVM|dri|libvulkan|libgbm/) {
        gl += $2; n = name; sub(/.*\//, "", n); seen[n] = 1
      } else if (name == bin) prog += $2
      else other += $2
    }
    END {
      printf "%d %d %d %d %d\n", anon, shm, gl, prog, other
      for (n in seen) { sub(/\.so.*/, "", n); list = list (list ? " " : "") n }
      printf "%s", list > names
    }' "/proc/$pid/smaps" >"$work/smaps"
  read -r anon shm gl prog other <"$work/smaps"
  glNames=$(cat "$work/gl-names" 2>/dev/null)
  row 4 "window: peak resident memory (VmHWM)" "$(size "$hwm")" "-"
  row 4 "  in play: anonymous (heap, stacks: the game, SDL, Xlib)" "$(size "$anon")" "-"
  row 4 "  in play: the window's pixels (X shared memory)" "$(size "$shm")" "-"
  # libGL*, libgallium*, libLLVM*, *dri* and their kin: which ones, when there are few.
  [ ${#glNames} -gt 30 ] && glNames="libGL and its kin"
  row 4 "  in play: GL driver (${glNames:-none mapped})" "$(size "$gl")" "-"
  row 4 "  in play: the program's own file" "$(size "$prog")" "-"
  row 4 "  in play: other libraries (SDL, X, sound, C and C++)" "$(size "$other")" "-"
}

if ! want 14; then
  :
elif [ "$haveX" = 1 ]; then
  say "CPU in play: ${cpuSeconds} s with no key, dummy audio and then disk audio"
  window_cpu dummy
  window_cpu disk
else
  not_measured 1 "CPU in play, no key" "no X server: DISPLAY is not set and Xvfb is missing" "< 1 %"
  not_measured 4 "window: peak resident memory" "no X server" "-"
fi

# ---- 2. key-to-present latency ----

# Which presses moved the man: the session, recorded as it was played, replays exactly headless,
# with the man's Cell dumped just before each arrow press and 50 ms after it. A press that
# changed nothing (a wall, a man being shot) is only shown by the next creature step.
moved_presses() {  # FOLDER: writes FOLDER/moved.txt, one 0 or 1 an arrow press
  local dir=$1 check
  check=$(game_folder)
  {
    grep -v '^at' "$dir/rec.txt"
    {
      grep '^at' "$dir/rec.txt"
      awk '/^at .* press (left|right)$/ {
             n++
             printf "at %.6f dump before%03d.txt\nat %.6f dump after%03d.txt\n", $2 - 0.0005, n, $2 + 0.05, n
           }' "$dir/rec.txt"
    } | sort -k2,2g
  } >"$check/replay.txt"
  (cd "$check" && exec "$binary" --headless replay.txt >/dev/null 2>&1)
  local n i
  n=$(grep -cE '^at .* press (left|right)$' "$dir/rec.txt")
  for i in $(seq -f %03g "$n"); do
    if [ ! -s "$check/before$i.txt" ] || [ ! -s "$check/after$i.txt" ]; then
      echo 0
      continue
    fi
    awk 'FNR == 1 { f++; board = 0 } /^MenLost=/ { lost[f] = $0 }
         board { r++; c = index($0, "M"); if (c) at[f] = r "," c }
         /^board$/ { board = 1; r = 0 }
         END { print (at[1] != "" && at[2] != "" && at[1] != at[2] && lost[1] == lost[2]) ? 1 : 0 }' \
      "$check/before$i.txt" "$check/after$i.txt"
  done >"$dir/moved.txt"
}

# One session in the window: Enter at the begin prompt, then $presses arrow presses. Adds the ms
# of the presses that moved the man to $work/latency-ms.txt and their number to $pressed;
# sets $failed when the session could not be measured.
latency_session() {
  local dir pid window i key sent
  dir=$(game_folder)
  (cd "$dir" && SDL_AUDIODRIVER=dummy DELVORIX_LATENCY_LOG="$dir/latency.log" \
    exec "$binary" --record rec.txt >"$dir/out.txt" 2>&1) &
  pid=$!
  started+=("$pid")
  window=$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^DELVORIX$' |
    head -n1)
  if [ -z "$window" ]; then
    failed="the window never showed: $(head -c 200 "$dir/out.txt")"
    stop_game "$pid"
    return
  fi
  # A bare Xvfb has no window manager to activate the window: give it the focus instead.
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  nap 9  # the title, then the begin-level prompt
  xdotool key Return
  sleep 1.5
  # Left and right by turns, so that the man walks to and fro; out of step with the frames.
  for i in $(seq "$presses"); do
    key=Left
    [ $((i % 2)) = 0 ] && key=Right
    xdotool key "$key"
    sleep "0.$((25 + RANDOM % 20))"
  done
  sleep 1.5
  stop_game "$pid"
  if [ ! -s "$dir/latency.log" ] || [ ! -s "$dir/rec.txt" ]; then
    failed="the window wrote no latency log or no recording"
    return
  fi
  moved_presses "$dir"
  # Trace lines "down KEY SDL_MS RECEIVED_NS PRESENTED_NS", paired in order with the recording's
  # presses: the ms of those that moved the man and changed the picture.
  sent=$(awk '$1 == "down" && ($2 == "Left" || $2 == "Right")' "$dir/latency.log" | wc -l)
  if [ "$sent" != "$(wc -l <"$dir/moved.txt")" ]; then
    failed="the trace has $sent arrow presses, the recording $(wc -l <"$dir/moved.txt")"
    return
  fi
  awk 'NR == FNR { moved[NR] = $1; next }
       $1 == "down" && ($2 == "Left" || $2 == "Right") {
         if (moved[++n] == 1 && $5 != "none") print ($5 - $4) / 1e6
       }' "$dir/moved.txt" "$dir/latency.log" >>"$work/latency-ms.txt"
  pressed=$((pressed + sent))
}

latency() {
  local what="key-to-present latency" aim="<= 16.7 ms" shown=0 sessions=0
  if ! grep -qa DELVORIX_LATENCY_LOG "$binary"; then
    not_measured 2 "$what" "this build of the window has no latency trace" "$aim"
    return
  fi
  if ! command -v xdotool >/dev/null; then
    not_measured 2 "$what" "xdotool is not installed" "$aim"
    return
  fi
  pressed=0 failed=""
  : >"$work/latency-ms.txt"
  # Creatures shoot the man now and then, and the Board is new each time: another session
  # when too few presses counted.
  while [ "$shown" -lt 45 ] && [ "$sessions" -lt 3 ] && [ -z "$failed" ]; do
    sessions=$((sessions + 1))
    latency_session
    shown=$(wc -l <"$work/latency-ms.txt")
  done
  if [ "$shown" -lt 10 ]; then
    not_measured 2 "$what" "${failed:-only $shown of $pressed arrow presses moved the man}" "$aim"
    return
  fi
  sort -n "$work/latency-ms.txt" >"$work/latency-sorted.txt"
  pct() {
    awk -v p="$1" '{v[NR] = $1} END {printf "%.1f ms", v[int(p * (NR - 1)) + 1]}' \
      "$work/latency-sorted.txt"
  }
  row 2 "key-to-present latency, median ($shown of $pressed presses moved the man)" "$(pct 0.5)" "$aim"
  row 2 "key-to-present latency, 95th percentile" "$(pct 0.95)" "$aim"
  row 2 "key-to-present latency, largest" "$(pct 1)" "$aim"
}

if ! want 2; then
  :
elif [ "$haveX" = 1 ]; then
  say "latency: $presses arrow presses in play"
  latency
else
  not_measured 2 "key-to-present latency" "no X server" "<= 16.7 ms"
fi

# ---- 3. headless speed, and the game's own heap ----

if ! want 34; then
  :
elif [ "$haveSoak" = 1 ]; then
  say "the monkey soak: $soakGames games"
  if (cd "$build" && SOAK_GAMES=$soakGames ./soak_bench >"$work/soak.txt" 2>&1); then
    soak() { grep -m1 "$1" "$work/soak.txt" | awk '{print $NF}'; }
    row 3 "headless soak, $soakGames games: emulated s per wall s" \
      "$(soak 'emulated seconds a wall second')" "> 10000"
    row 3 "  faults the soak found" "$(soak '^  faults')" "0"
    row 4 "game's own heap in use in play (soak, C library's count)" \
      "$(soak 'heap after the first game') KiB" "-"
  else
    tail -20 "$work/soak.txt" >&2
    not_measured 3 "headless soak" "soak_bench failed (its last lines are above)" "> 10000"
  fi
else
  not_measured 3 "headless soak" "soak_bench did not build (it needs Google Benchmark)" "> 10000"
fi

# A long session of random keys through the real program, answering yes to another game.
long_script() {
  awk -v hours="$1" 'BEGIN {
    srand(7); split("left right up down", k, " "); end = hours * 3600
    print "at 8 key enter"; t = 8.5
    while (t < end - 10) {
      key = k[int(rand() * 4) + 1]; hold = 0.05 + rand() * 1.5
      printf "at %.2f press %s\nat %.2f release %s\n", t, key, t + hold, key
      t += hold + 0.05 + rand() * 0.4
      if (++n % 40 == 0) { printf "at %.2f key enter\nat %.2f key y\n", t, t + 0.5; t += 1 }
    }
    printf "at %d dump end.txt\nat %d end\n", end - 1, end }'
}

headless_program() {
  local what="headless program, $longHours h of random keys" dir t0 t1 status
  dir=$(game_folder)
  long_script "$longHours" >"$dir/long.txt"
  say "the headless program: $longHours hours of random keys"
  t0=$(now_s)
  if [ -x /usr/bin/time ]; then
    (cd "$dir" && exec /usr/bin/time -v -o time.txt "$binary" --headless long.txt >/dev/null 2>&1)
  else
    (cd "$dir" && exec "$binary" --headless long.txt >/dev/null 2>&1)
  fi
  status=$?
  t1=$(now_s)
  if [ "$status" != 0 ] || [ ! -s "$dir/end.txt" ]; then
    not_measured 3 "$what" "the program stopped early (status $status)" "> 10000"
    return
  fi
  row 3 "$what: emulated s per wall s" \
    "$(awk -v e=$((longHours * 3600)) -v a="$t0" -v b="$t1" 'BEGIN {printf "%.0f", e / (b - a)}')" \
    "> 10000"
  if [ ! -s "$dir/time.txt" ]; then
    not_measured 4 "headless program: peak resident memory" "/usr/bin/time is missing" "-"
    return
  fi
  row 4 "headless program, $longHours h: peak resident memory" \
    "$(size "$(awk '/Maximum resident/ {print $NF}' "$dir/time.txt")")" "-"
  # The script is read whole before the game starts: the same script ended at the begin prompt
  # tells the script's share from the game's.
  awk '/^at / && $2 > 9 && !cut { print "at 9 end"; cut = 1 } { print }' "$dir/long.txt" \
    >"$dir/cut.txt"
  (cd "$dir" && exec /usr/bin/time -v -o cut-time.txt "$binary" --headless cut.txt >/dev/null 2>&1)
  [ -s "$dir/cut-time.txt" ] && row 4 "  the same script ended at the begin prompt" \
    "$(size "$(awk '/Maximum resident/ {print $NF}' "$dir/cut-time.txt")")" "-"
}
want 34 && headless_program

# ---- the table ----

echo
printf '%-66s %-16s %s\n' "measured" "figure" "aim" "--------" "------" "---"
for part in $(echo "$parts" | grep -o '[1-4]' | sort -u); do
  for r in "${rows[@]}"; do
    IFS='|' read -r p what figure aim <<<"$r"
    [ "$p" = "$part" ] && printf '%-66s %-16s %s\n' "$what" "$figure" "$aim"
  done
done
for i in "${!notes[@]}"; do echo "[$((i + 1))] ${notes[$i]}"; done
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), display ${DISPLAY:-none}"
