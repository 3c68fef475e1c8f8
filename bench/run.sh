#!/usr/bin/env bash
# Measures the release program as players get it and prints one table, each figure beside its
# aim: CPU in play with no key pressed (with the wake-ups a second), key latency from inside the
# program and from outside it, headless speed, memory, and how fast it starts. Builds what it
# needs in Release.
#   bench/run.sh                       everything, in about half an hour
#   BENCH_SOAK_GAMES=200 bench/run.sh  a shorter soak (1000 games by default)
#   BENCH_KEEP=1 bench/run.sh          keeps the game folders, logs and recordings
#   BENCH_PARTS=25 bench/run.sh        only some of 1 CPU, 2 latency, 3 speed, 4 memory, 5 start,
#                                      6 the page in Chromium (when chromium and emcc are here),
#                                      7 the peers (bench/peers.sh: dosbox, chocolate-doom)
#   BENCH_RUNS=5 bench/run.sh          parts 1, 2, 5 and 6 five times over: median (lowest-highest)
#   BENCH_INITIALS=0 bench/run.sh      no initials entry (it needs a game played to its end)
#   BENCH_WINDOW_MINUTES=600 bench/run.sh  the window's memory over a longer demo (20 min; 0: none)
# Without DISPLAY it starts a private Xvfb. What it cannot measure, the table says, and why.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
source tools/setup.sh

build="build-bench-rel"
binary=$PWD/$build/delvorix
soakGames=${BENCH_SOAK_GAMES:-1000}
cpuSeconds=${BENCH_CPU_SECONDS:-20}
presses=50
longHours=10
parts=${BENCH_PARTS:-1234567}
runs=${BENCH_RUNS:-1}
want() { [[ $parts == *[$1]* ]]; }  # any of the parts named
python=/usr/bin/python3  # Debian's, which has python3-xlib

rows=()   # "part|what|figure|aim", printed by part: 1 CPU, 2 latency, 3 speed, 4 memory, 5 start,
# 6 the page
notes=()  # why something was not measured
row() { rows+=("$1|$2|$3|$4"); }
# Figures measured once a run: `sample KEY VALUE` keeps a value, `row_of PART WHAT KEY UNIT AIM`
# prints them as the value alone, or over several runs as median (lowest-highest).
declare -A samples=()
sample() { samples[$1]+="$2 "; }
row_of() {
  local values=${samples[$3]:-}
  [ -z "$values" ] && return
  row "$1" "$2" "$(tr ' ' '\n' <<<"$values" | grep . | sort -g | awk -v u="$4" '
    { v[NR] = $1 }
    END {
      m = NR % 2 ? v[(NR + 1) / 2] : sprintf("%.3g", (v[NR / 2] + v[NR / 2 + 1]) / 2)
      if (NR == 1) printf "%s%s", m, u
      else printf "%s%s (%s-%s)", m, u, v[1], v[NR]
    }')" "$5"
}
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
# A line a thread: TID NAME NS_ON_CPU SWITCHES, the nanoseconds it ran and the times it was
# switched out (a sleep or a wait is one; so is a wake-up after it, one for one).
threads() {
  local t
  for t in /proc/"$1"/task/*; do
    read -r ns _ <"$t/schedstat" 2>/dev/null || continue
    printf '%s %s %s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" "$ns" \
      "$(awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n }' "$t/status")"
  done 2>/dev/null | sort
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
  local audio=$1 dir pid t0 t1 aim="<= 0.3 %"
  local what="CPU in play, no key, ${cpuSeconds} s, $1 audio (of one core)"
  local end=$((10 + cpuSeconds + 5))
  dir=$(game_folder)
  printf 'at 8 key enter\nat 9 dump begin.txt\nat %d dump end.txt\nat %d end\n' \
    $((end - 1)) "$end" >"$dir/idle.txt"
  (cd "$dir" && SDL_AUDIODRIVER=$audio SDL_DISKAUDIOFILE="$dir/audio.raw" \
    exec "$binary" --replay idle.txt --replay-outputs . >"$dir/out.txt" 2>&1) &
  pid=$!
  started+=("$pid")
  if ! wait_for_file "$dir/begin.txt" 30 || ! grep -q '^Level=1$' "$dir/begin.txt"; then
    not_measured 1 "$what" "$audio audio: level 1 never began: $(head -c 200 "$dir/out.txt")" "$aim"
    stop_game "$pid"
    return
  fi
  sleep 1
  threads "$pid" >"$dir/threads0"
  t0=$(now_s)
  nap "$cpuSeconds"
  threads "$pid" >"$dir/threads1"
  t1=$(now_s)
  [ "$audio" = dummy ] && [ "$run" = 1 ] && window_memory "$pid"
  wait_for_file "$dir/end.txt" 15
  stop_game "$pid"
  if [ ! -s "$dir/threads1" ] || ! grep -qs '^Level=1$' "$dir/end.txt"; then
    not_measured 1 "$what" "$audio audio: the program ended before the end of the span" "$aim"
    return
  fi
  # Per kind of thread: the main one (the game, the window), SDL's audio thread, the rest.
  # Threads that came and went in the span count for what they did after the first look.
  join -a 2 "$dir/threads0" "$dir/threads1" | awk -v pid="$pid" -v s="$(echo "$t1 - $t0" | bc)" '
    NF == 7 { ns = $6 - $3; n = $7 - $4; name = $5 }
    NF == 4 { ns = $3; n = $4; name = $2 }
    {
      kind = $1 == pid ? "main" : name ~ /^SDLAudio/ ? "audio" : "other"
      cpu[kind] += ns; wakes[kind] += n; cpu["all"] += ns; wakes["all"] += n
    }
    END {
      for (k in cpu) printf "%s %.3f %.1f\n", k, 100 * cpu[k] / 1e9 / s, wakes[k] / s
    }' >"$dir/shares"
  local kind cpu wakes
  while read -r kind cpu wakes; do
    sample "cpu-$audio-$kind" "$cpu"
    sample "wakes-$audio-$kind" "$wakes"
  done <"$dir/shares"
}

# The sound server as most desktops run it: a private PulseAudio with a null sink (and the
# idle suspend that desktops load), the game playing through it. Its CPU and the game's, over
# the same spans: level 1 standing still, and then the pause box; and the server with no client.
cpu_ns() {  # nanoseconds on the CPU, all threads of PID
  local t n total=0
  for t in /proc/"$1"/task/*; do
    read -r n _ <"$t/schedstat" 2>/dev/null && total=$((total + n))
  done
  echo "$total"
}
pulse_cpu() {
  local dir server pid a b c d t0 t1 span=$cpuSeconds
  dir=$(game_folder)
  mkdir -p "$dir/pulse"
  (cd "$dir/pulse" && HOME=$dir/pulse PULSE_RUNTIME_PATH=$dir/pulse exec pulseaudio -n \
    --daemonize=no --exit-idle-time=-1 --use-pid-file=no --load=module-null-sink \
    --load=module-suspend-on-idle \
    --load="module-native-protocol-unix socket=$dir/pulse/native auth-anonymous=1" \
    >"$dir/pulse/log" 2>&1) &
  server=$!
  started+=("$server")
  local i
  for i in $(seq 100); do [ -S "$dir/pulse/native" ] && break; sleep 0.1; done
  [ -S "$dir/pulse/native" ] || {
    not_measured 1 "sound server (PulseAudio, null sink)" "pulseaudio did not start: $(tail -n 1 "$dir/pulse/log")" "-"
    return
  }
  sleep 1
  a=$(cpu_ns "$server"); t0=$(now_s); nap 10; b=$(cpu_ns "$server"); t1=$(now_s)
  sample pulse-alone "$(awk -v a="$a" -v b="$b" -v s="$(echo "$t1 - $t0" | bc)" 'BEGIN {printf "%.3f", 100 * (b - a) / 1e9 / s}')"
  local pauseAt=$((12 + span + 2)) end=$((12 + 2 * span + 8))
  printf 'at 8 key enter\nat 9 dump begin.txt\nat %d key p\nat %d end\n' "$pauseAt" "$end" >"$dir/idle.txt"
  (cd "$dir" && PULSE_SERVER=unix:$dir/pulse/native SDL_AUDIODRIVER=pulseaudio \
    exec "$binary" --replay idle.txt --replay-outputs . >"$dir/out.txt" 2>&1) &
  pid=$!
  started+=("$pid")
  if ! wait_for_file "$dir/begin.txt" 30; then
    not_measured 1 "sound server (PulseAudio, null sink)" "level 1 never began" "-"
    stop_game "$pid"
    return
  fi
  local phase
  for phase in play pause; do
    [ "$phase" = pause ] && nap $((pauseAt + 3 - 9 - span - 3))
    [ "$phase" = play ] && sleep 3
    a=$(cpu_ns "$pid"); c=$(cpu_ns "$server"); t0=$(now_s)
    nap "$span"
    b=$(cpu_ns "$pid"); d=$(cpu_ns "$server"); t1=$(now_s)
    awk -v a="$a" -v b="$b" -v c="$c" -v d="$d" -v s="$(echo "$t1 - $t0" | bc)" \
      'BEGIN {printf "%.3f %.3f\n", 100 * (b - a) / 1e9 / s, 100 * (d - c) / 1e9 / s}' >"$dir/$phase"
    read -r a c <"$dir/$phase"
    sample "pulse-$phase-game" "$a"
    sample "pulse-$phase-server" "$c"
    sample "pulse-$phase-total" "$(awk -v a="$a" -v c="$c" 'BEGIN {printf "%.3f", a + c}')"
  done
  stop_game "$pid"
  kill "$server" 2>/dev/null
}

pulse_rows() {
  [ -z "${samples[pulse-alone]:-}" ] && return
  row_of 1 "sound server (PulseAudio, null sink), no client (of one core)" pulse-alone " %" "-"
  row_of 1 "PulseAudio: level 1 standing still: the game" pulse-play-game " %" "-"
  row_of 1 "  the server" pulse-play-server " %" "-"
  row_of 1 "  game and server" pulse-play-total " %" "<= 0.5 %"
  row_of 1 "PulseAudio: in the pause box: the game" pulse-pause-game " %" "-"
  row_of 1 "  the server" pulse-pause-server " %" "<= 0.2 %"
}

cpu_rows() {
  local audio kind
  for audio in dummy disk; do
    [ -z "${samples[cpu-$audio-all]:-}" ] && continue
    row_of 1 "CPU in play, no key, ${cpuSeconds} s, $audio audio (of one core)" \
      "cpu-$audio-all" " %" "<= 0.3 %"
    row_of 1 "  wake-ups a second, all threads" "wakes-$audio-all" "" "the game's ticks (18.2)"
    for kind in main audio other; do
      [ -z "${samples[cpu-$audio-$kind]:-}" ] && continue
      row_of 1 "  $kind thread(s): CPU" "cpu-$audio-$kind" " %" "-"
      row_of 1 "  $kind thread(s): wake-ups a second" "wakes-$audio-$kind" "" "-"
    done
  done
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


# ---- 2. key latency, from inside the program and from outside it ----

# Inside: the window's DELVORIX_LATENCY_LOG trace, from SDL handing over a key event to the
# present that showed a changed picture. Outside: bench/key_latency.py, from an XTEST press to
# the window's next X DAMAGE event, with the window still before each press; it sees what
# the trace cannot (the X server, SDL's event pump, the game's own emulated waits).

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

outside() { timeout 600 "$python" bench/key_latency.py "$@"; }

# Starts the window in DIR with ARGS, on $DISPLAY, tracing its keys; sets $pid. False when
# the window never showed.
open_window() {  # DIR ARGS...
  local dir=$1
  shift
  (cd "$dir" && SDL_AUDIODRIVER=dummy DELVORIX_LATENCY_LOG="$dir/latency.log" \
    exec "$binary" "$@" >"$dir/out.txt" 2>&1) &
  pid=$!
  started+=("$pid")
  timeout 20 xdotool search --sync --onlyvisible --pid "$pid" --name '^DELVORIX$' >/dev/null
}

# The trace's ms for key downs, in order: "KEY MS" (or "KEY none").
trace_downs() {
  awk '$1 == "down" { print $2, ($5 == "none" ? "none" : ($5 - $4) / 1e6) }' "$1"
}

# Arrow presses in play: Enter at the begin prompt, then $presses arrows, left and right by
# turns so that the man walks to and fro. Only presses that moved the man count, inside and
# outside alike: one that changed nothing is only shown by the next creature step.
arrow_session() {
  local dir pid sent
  dir=$(game_folder)
  if ! open_window "$dir" --record rec.txt; then
    failed="the window never showed: $(head -c 200 "$dir/out.txt")"
    stop_game "$pid"
    return
  fi
  nap 9  # the title, then the begin-level prompt
  outside "$DISPLAY" "$pid" +Return 1.5 >/dev/null
  outside "$DISPLAY" "$pid" --repeat $((presses / 2)) left=Left right=Right >"$dir/outside.txt"
  sleep 1.5
  stop_game "$pid"
  if [ ! -s "$dir/latency.log" ] || [ ! -s "$dir/rec.txt" ]; then
    failed="the window wrote no latency log or no recording"
    return
  fi
  moved_presses "$dir"
  trace_downs "$dir/latency.log" | grep -E '^(Left|Right) ' >"$dir/inside.txt"
  sent=$(wc -l <"$dir/inside.txt")
  if [ "$sent" != "$(wc -l <"$dir/moved.txt")" ] || [ "$sent" != "$(wc -l <"$dir/outside.txt")" ]; then
    failed="$sent arrow presses traced, $(wc -l <"$dir/moved.txt") recorded, $(wc -l <"$dir/outside.txt") sent"
    return
  fi
  paste -d' ' "$dir/moved.txt" "$dir/inside.txt" "$dir/outside.txt" | awk -v w="$work" '
    $1 == 1 { print "arrows", $3 >> (w "/inside.txt"); print "arrows", $5 >> (w "/outside.txt") }'
  pressed=$((pressed + sent))
  # Not in a pipe, which would keep the samples in a subshell.
  run_spread arrows < <(paste -d' ' "$dir/moved.txt" "$dir/outside.txt" | awk '$1 == 1 { print $3 }')
}

# Dialog keys in play: the pause box opened and closed with P, the quit box opened with Q and
# closed with N.
dialog_session() {
  local dir pid
  dir=$(game_folder)
  if ! open_window "$dir"; then
    failed="the window never showed: $(head -c 200 "$dir/out.txt")"
    stop_game "$pid"
    return
  fi
  nap 9
  outside "$DISPLAY" "$pid" +Return 1.5 >/dev/null
  outside "$DISPLAY" "$pid" --repeat 12 pause-open=p pause-close=p quit-box=q quit-no=n \
    >"$dir/outside.txt"
  sleep 0.5
  stop_game "$pid"
  # The trace's downs after Enter, one for one with the presses sent.
  trace_downs "$dir/latency.log" | tail -n +2 >"$dir/inside.txt"
  if [ "$(wc -l <"$dir/inside.txt")" != "$(wc -l <"$dir/outside.txt")" ]; then
    failed="$(wc -l <"$dir/inside.txt") dialog keys traced, $(wc -l <"$dir/outside.txt") sent"
    return
  fi
  paste -d' ' "$dir/outside.txt" "$dir/inside.txt" | awk -v w="$work" '
    { print $1, $5 >> (w "/inside.txt"); print $1, $2 >> (w "/outside.txt") }'
  run_spread dialogs < <(awk '{ print $2 }' "$dir/outside.txt")
}

# One run's 95th percentile and largest of the ms on stdin, kept as samples of KIND: the table
# gives them over the runs as well as over all presses together.
run_spread() {  # KIND
  local p95 max
  read -r p95 max <<<"$(grep -v none | sort -g | awk '
    { v[++n] = $1 } END { if (n) printf "%s %s", v[int(0.95 * (n - 1)) + 1], v[n] }')"
  [ -z "$p95" ] && return
  sample "$1-p95" "$p95"
  sample "$1-max" "$max"
}

# The initials entry comes at the end of a game with a score: each session, on an X server of
# its own (keys go to the focused window only, and a window that loses the focus pauses), lets
# the autoplayer gather gold for half a minute, takes the game back with a key that means
# nothing in play, and then waits out the level's time limit. Started first, measured last.
initialsSessions=2
initials=()  # "DISPLAY PID DIR" of each session
initials_begin() {
  local i fifo n xpid dir pid
  for i in $(seq "$initialsSessions"); do
    fifo=$(mktemp -u "$work/xvfb-XXXXXX")
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    xpid=$!
    started+=("$xpid")
    n=$(timeout 10 head -n 1 "$fifo")
    rm -f "$fifo"
    [ -z "$n" ] && continue
    dir=$(game_folder)
    DISPLAY=:$n open_window "$dir" --autoplay --autoplay-pace fast || continue
    (
      sleep 30
      DISPLAY=:$n outside ":$n" "$pid" +x >/dev/null
    ) &
    started+=("$!")
    initials+=(":$n $pid $dir")
  done
}
initials_end() {
  local s display pid dir
  for s in "${initials[@]}"; do
    read -r display pid dir <<<"$s"
    # A screenshot (F12, the window's own key) of where the game stood, for BENCH_KEEP.
    outside "$display" "$pid" --settle 3 +F12 1 initial-1=a initial-2=b initial-3=c \
      >"$dir/outside.txt"
    stop_game "$pid"
    trace_downs "$dir/latency.log" | grep -E '^[ABC] ' >"$dir/inside.txt"
    [ -s "$dir/outside.txt" ] || continue
    # The keys were initials only if the score file has them now: a game that had not ended
    # took them as something else (a level won waits for any key to go on).
    if ! grep -qs '^ABC,' "$dir/DELVORIX.SCR"; then
      not_measured 2 "keys: initials entry (session ${dir##*/})" \
        "the game was not at the initials entry when the keys came (no ABC in the score file)" "-"
      continue
    fi
    awk -v w="$work" '{ print $1, $2 >> (w "/outside.txt") }' "$dir/outside.txt"
    [ "$(wc -l <"$dir/inside.txt")" = "$(wc -l <"$dir/outside.txt")" ] &&
      paste -d' ' "$dir/outside.txt" "$dir/inside.txt" |
      awk -v w="$work" '{ print $1, $5 >> (w "/inside.txt") }'
  done
}

# "median / 95th percentile / largest" of the ms of one kind in FILE, and how many.
spread() {  # FILE KIND...
  local file=$1
  shift
  awk -v kinds=" $* " 'index(kinds, " " $1 " ") { print $2 }' "$file" | sort -g | awk '
    $1 == "none" { none++; next }
    { v[++n] = $1 }
    END {
      if (n == 0) { printf "0 none"; exit }
      printf "%d %.1f / %.1f / %.1f ms%s", n, v[int(0.5 * (n - 1)) + 1], v[int(0.95 * (n - 1)) + 1], v[n],
        none ? " (" none " none)" : ""
    }'
}

latency_rows() {
  local kind label n figure source aim="p95 <= 5, max <= 16.7"
  for kind in arrows dialogs; do
    row_of 2 "outside, one run's 95th percentile: $kind" "$kind-p95" " ms" "<= 5 ms"
    row_of 2 "outside, one run's largest: $kind" "$kind-max" " ms" "<= 16.7 ms"
  done
  for kind in arrows pause-open pause-close quit-box quit-no initial; do
    case $kind in
      arrows) label="arrows in play that moved the man" ;;
      pause-open) label="P, the pause box opens" ;;
      pause-close) label="P, the pause box closes" ;;
      quit-box) label="Q, the quit box opens" ;;
      quit-no) label="N, the quit box closes" ;;
      initial) label="initials entry, a letter shown" ;;
    esac
    local kinds=$kind
    [ "$kind" = initial ] && kinds="initial-1 initial-2 initial-3"
    for source in outside inside; do
      [ -s "$work/$source.txt" ] || continue
      # shellcheck disable=SC2086 # the kinds are words
      read -r n figure <<<"$(spread "$work/$source.txt" $kinds)"
      [ "$n" = 0 ] && continue
      row 2 "$source: $label ($n)" "$figure" "$([ $source = outside ] && echo "$aim" || echo -)"
    done
  done
}

latency_run() {
  pressed=0 failed=""
  arrow_session
  [ -n "$failed" ] && not_measured 2 "keys: arrows in play (run $run)" "$failed" "-"
  failed=""
  dialog_session
  [ -n "$failed" ] && not_measured 2 "keys: dialogs (run $run)" "$failed" "-"
}

# ---- 5. a fast start ----

# From exec to the window's first DAMAGE and to the first one that leaves a picture (not the
# black of the screen mode just set), from outside; and from exec to the end of a headless run
# that stops just after the first tone it writes.
start_run() {
  local dir line t0 t1
  dir=$(game_folder)
  line=$(cd "$dir" && SDL_AUDIODRIVER=dummy "$python" "$OLDPWD/bench/start_latency.py" \
    "$DISPLAY" "$binary" 2>/dev/null)
  local created mapped drawn picture
  read -r _ created _ mapped _ drawn _ picture <<<"$line"
  if [ "${picture:-none}" = none ]; then
    not_measured 5 "start: exec to the title's first picture (run $run)" "no picture: $line" "<= 20 ms"
  else
    sample start-created "$created"
    sample start-mapped "$mapped"
    sample start-drawn "$drawn"
    sample start-picture "$picture"
  fi
  # The game's first tone comes just after Enter at the begin prompt.
  dir=$(game_folder)
  printf 'at 8 key enter\nat 8.6 end\n' >"$dir/tone.txt"
  t0=$(date +%s%N)
  (cd "$dir" && exec "$binary" --headless tone.txt --wav tone.wav >/dev/null 2>&1)
  t1=$(date +%s%N)
  if "$python" -c '
import sys, wave
w = wave.open(sys.argv[1])
sys.exit(0 if w.readframes(w.getnframes()).strip(b"\0") else 1)' "$dir/tone.wav" 2>/dev/null; then
    sample start-tone "$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", (b - a) / 1e6}')"
  else
    not_measured 5 "start: headless, exec to the first tone (run $run)" "no tone in the file" "-"
  fi
}

start_rows() {
  row_of 5 "start: exec to the window made" start-created " ms" "-"
  row_of 5 "start: exec to the window mapped" start-mapped " ms" "-"
  row_of 5 "start: exec to the window's first DAMAGE" start-drawn " ms" "-"
  row_of 5 "start: exec to the title's first picture (its blue page)" start-picture " ms" "<= 20 ms"
  row_of 5 "start: headless --wav, exec to the end just past the first tone" start-tone " ms" "-"
}

# ---- the runs of parts 1, 2 and 5 ----

haveXlib=0
"$python" -c 'import Xlib' 2>/dev/null && haveXlib=1
if [ "$haveX" = 0 ]; then
  want 1 && not_measured 1 "CPU in play, no key" "no X server: DISPLAY is not set and Xvfb is missing" "<= 0.3 %"
  want 4 && not_measured 4 "window: peak resident memory" "no X server" "-"
  want 2 && not_measured 2 "key latency" "no X server" "-"
  want 5 && not_measured 5 "start" "no X server" "-"
elif [ "$haveXlib" = 0 ] && { want 2 || want 5; }; then
  want 2 && not_measured 2 "key latency" "python3-xlib is not installed" "-"
  want 5 && not_measured 5 "start" "python3-xlib is not installed" "-"
fi
if want 2 && [ "$haveX" = 1 ] && [ "$haveXlib" = 1 ] && [ "${BENCH_INITIALS:-1}" != 0 ] &&
  command -v Xvfb >/dev/null; then
  say "initials entry: $initialsSessions games played to their end, on X servers of their own"
  initials_begin
  initialsStart=$(date +%s)
fi
: >"$work/inside.txt"
: >"$work/outside.txt"
for run in $(seq "$runs"); do
  [ "$haveX" = 1 ] || break
  if want 14; then
    say "run $run: CPU in play, ${cpuSeconds} s with no key, dummy audio and then disk audio"
    window_cpu dummy
    window_cpu disk
    if command -v pulseaudio >/dev/null; then
      pulse_cpu
    elif [ "$run" = 1 ]; then
      not_measured 1 "sound server (PulseAudio, null sink)" "pulseaudio is not installed (apt-get install pulseaudio)" "-"
    fi
  fi
  if want 2 && [ "$haveXlib" = 1 ]; then
    say "run $run: key latency, $presses arrows and $((12 * 4)) dialog keys"
    latency_run
  fi
  if want 5 && [ "$haveXlib" = 1 ]; then
    say "run $run: the start"
    start_run
  fi
done
if [ ${#initials[@]} -gt 0 ]; then
  say "initials entry: waiting for the games' ends ($(($(date +%s) - initialsStart)) s so far)"
  initials_end
fi
want 1 && { cpu_rows; pulse_rows; }
want 2 && latency_rows
want 5 && start_rows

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

# The autoplayer flat out through the program (--headless --autoplay), over 1 h and 10 h of
# emulated play, three runs each: the median and the spread.
autoplay_speed() {
  local hours dir t0 t1 i
  for hours in 1 $longHours; do
    for i in 1 2 3; do
      dir=$(game_folder)
      echo "at $((hours * 3600)) end" >"$dir/auto.txt"
      t0=$(now_s)
      (cd "$dir" && exec "$binary" --headless auto.txt --autoplay >/dev/null 2>&1)
      t1=$(now_s)
      sample "autoplay-$hours" "$(awk -v e=$((hours * 3600)) -v a="$t0" -v b="$t1" 'BEGIN {printf "%.0f", e / (b - a)}')"
    done
    row_of 3 "headless autoplay, $hours h, 3 runs: emulated s per wall s" "autoplay-$hours" "" "> 10000"
  done
}
want 3 && say "the autoplayer flat out: 1 h and $longHours h, three runs each" && autoplay_speed

# The headless program's peak memory against the length of a session (bench/memory.sh).
memory_slopes() {
  local line kind seconds kb
  if ! bench/memory.sh "$binary" >"$work/memory.txt" 2>&1; then
    not_measured 4 "headless memory against session length" "$(tail -n 1 "$work/memory.txt")" "flat"
    return
  fi
  while read -r line; do
    case $line in
      *" slope "*)
        read -r _ kind _ kb _ <<<"$line"
        row 4 "  headless, $kind: slope of the peak from 1 h to ${BENCH_MEMORY_HOURS:-10} h" "$kb KB an hour" "about 0"
        ;;
      *peak*)
        read -r _ kind seconds _ <<<"$line"
        kb=$(awk '{print $(NF - 1)}' <<<"$line")
        row 4 "headless, $kind, $seconds s of session: peak resident memory" "$(size "$kb")" "-"
        ;;
    esac
  done <"$work/memory.txt"
}
want 4 && memory_slopes

# The window's resident memory over a demo in real time (bench/window_memory.sh).
window_slope() {
  local minutes=${BENCH_WINDOW_MINUTES:-20}
  if [ "$minutes" = 0 ]; then
    not_measured 4 "window: memory over a demo" "BENCH_WINDOW_MINUTES=0" "flat"
    return
  fi
  if ! BENCH_WINDOW_MINUTES=$minutes bench/window_memory.sh "$binary" >"$work/winmem.txt" 2>&1; then
    not_measured 4 "window: memory over a demo" "$(tail -n 1 "$work/winmem.txt")" "flat"
    return
  fi
  row 4 "window, demo of $minutes min: VmRSS first / last" \
    "$(awk '/VmRSS first/ {print $9 " / " $12 " KB"}' "$work/winmem.txt")" "-"
  row 4 "  window: slope of VmRSS past its first 10 min" \
    "$(awk '/slope/ {print $4 " KB an hour"}' "$work/winmem.txt")" "about 0"
}
want 4 && window_slope

# ---- 6. the page in Chromium ----

# bench/web_bench.py: the tab's CPU (its renderer process) and the whole browser's while level 1
# stands still, over BENCH_RUNS fresh browsers, and the same for pages without the game: what
# Chromium itself costs for the canvas, the game's clock rate and an audio context.
page_cpu() {
  local line what tab whole
  local shape='^(.*[^ ])  +tab \(renderer\) +([0-9.]+)( \(([0-9.-]+)\))? %   its main thread .* whole browser +([0-9.]+)( \(([0-9.-]+)\))? %$'
  if ! "$python" bench/web_bench.py --build "$PWD/build-web" --seconds "$cpuSeconds" \
    --runs "$runs" --floor >"$work/web.txt" 2>&1; then
    not_measured 6 "the page" "web_bench.py failed: $(tail -n 1 "$work/web.txt")" "<= 2 %"
    return
  fi
  while read -r line; do
    if [[ $line =~ ^audio\ context\ suspended\ at\ the\ end\ \(runs\):\ (.*)$ ]]; then
      row 6 "  the audio context had rested (runs)" "${BASH_REMATCH[1]}" "all"
      continue
    fi
    [[ $line =~ $shape ]] || continue
    what=${BASH_REMATCH[1]}
    tab="${BASH_REMATCH[2]} %${BASH_REMATCH[4]:+ (${BASH_REMATCH[4]})}"
    whole="${BASH_REMATCH[5]} %${BASH_REMATCH[7]:+ (${BASH_REMATCH[7]})}"
    row 6 "page, $what: tab" "$tab" \
      "$([[ $what == *"sound on"* ]] && echo "<= 2 %" || echo -)"
    row 6 "  and the whole browser (of one core)" "$whole" "-"
  done <"$work/web.txt"
}
if want 6; then
  if command -v chromium >/dev/null && command -v emcc >/dev/null; then
    say "the page: the web build in headless Chromium"
    page_cpu
  else
    not_measured 6 "the page" "needs chromium and emscripten (tools/setup.sh: install_web browser)" "<= 2 %"
  fi
fi

# ---- 7. the peers, in the same run ----

# Debian's DOS emulator at its prompt and a Doom source port at its title (bench/peers.sh): how
# soon their first picture comes, and their CPU standing still, beside the game's own above.
if want 7 && [ "$haveX" = 1 ] && [ "$haveXlib" = 1 ]; then
  say "the peers: the DOS emulator and the source port, $runs run(s)"
  while read -r peer kind value; do
    if [ "$kind" = missing ]; then
      not_measured 7 "$peer" "not installed (apt-get install dosbox chocolate-doom freedoom)" "-"
      continue
    fi
    sample "peer-$peer-$kind" "$value"
  done < <(bench/peers.sh "$runs" "$cpuSeconds")
  row_of 7 "DELVORIX: exec to the first picture (as above)" start-picture " ms" "<= 20 ms"
  row_of 7 "DELVORIX: CPU standing still, dummy audio (as above)" cpu-dummy-all " %" "-"
  for peer in dosbox chocolate-doom; do
    row_of 7 "$peer: exec to its first picture" "peer-$peer-start" " ms" "-"
    row_of 7 "$peer: CPU standing still, dummy audio (of one core)" "peer-$peer-cpu" " %" "-"
  done
fi

# ---- the table ----

echo
printf '%-62s %-30s %s\n' "measured" "figure" "aim" "--------" "------" "---"
for part in $(echo "$parts" | grep -o '[1-7]' | sort -u); do
  for r in "${rows[@]}"; do
    IFS='|' read -r p what figure aim <<<"$r"
    [ "$p" = "$part" ] && printf '%-62s %-30s %s\n' "$what" "$figure" "$aim"
  done
done
for i in "${!notes[@]}"; do echo "[$((i + 1))] ${notes[$i]}"; done
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), display ${DISPLAY:-none}"
