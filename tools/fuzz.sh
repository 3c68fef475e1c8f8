#!/usr/bin/env bash
# tools/fuzz.sh [SECONDS]
#
# Builds the libFuzzer targets (fuzz/*.cpp) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz, then runs all of them side by side, each for
# SECONDS (default 20) on a copy of its seed corpus fuzz/corpus/<name>/ (<name> is the target
# without "_fuzz"; the picture loader is also seeded with the two picture files of the build).
# "tools/fuzz.sh 3600" runs each fuzzer for an hour.
#
# Exits non-zero on any finding: a crash, a sanitizer report, an exception that a target does
# not accept, an input that runs for more than 10 s, a leak or more than 2 GB of memory. The
# input that caused it is kept in build-fuzz/findings/<target>/ and each run's log in
# build-fuzz/findings/<target>.log; rerun one input with build-fuzz/<target> FILE.
# DELVORIX_WERROR=ON (as ./test sets it) makes any compiler warning stop the build.
# Installs clang, its fuzzer runtime and the build tools with apt-get when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-20}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]] || [ $# -gt 1 ]; then
  echo "usage: tools/fuzz.sh [SECONDS]" >&2
  exit 2
fi

source tools/setup.sh
# Only what the fuzz build needs; libclang-rt-dev holds libFuzzer and the sanitizer runtimes.
packages=(clang libclang-rt-dev g++ cmake ninja-build pkg-config libsdl2-dev libpng-dev)
install_missing

build=build-fuzz
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$build/CMakeCache.txt"; then
  echo "$build was configured with another compiler than clang++; remove it and rerun" >&2
  exit 2
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDELVORIX_FUZZ=ON -DDELVORIX_TESTS=OFF -DDELVORIX_BENCH=OFF \
  -DDELVORIX_WERROR="${DELVORIX_WERROR:-OFF}" >/dev/null

targets=()
for source in fuzz/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
cmake --build "$build" --target "${targets[@]}" pictures

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/start"  # findings of earlier runs stay, but only this run's are listed
declare -A pids
for target in "${targets[@]}"; do
  corpus="$work/$target"
  findings="$root/$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  seeds="fuzz/corpus/${target%_fuzz}"
  [ -d "$seeds" ] && cp -R "$seeds"/. "$corpus"/
  [ "$target" = picture_fuzz ] && cp "$build"/DELVORIX.OVL "$build"/DELVORIX.OV1 "$corpus"/
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$findings/")
  dict="fuzz/${target%_fuzz}.dict"
  [ -f "$dict" ] && args+=(-dict="$root/$dict")
  # Each runs in its own directory, so that nothing it writes lands in the checkout.
  (cd "$work" && exec "$root/$build/$target" "${args[@]}" "$corpus") \
    >"$findings.log" 2>&1 &
  pids[$target]=$!
done
echo "Fuzzing ${targets[*]} for $seconds s each"

failed=0
for target in "${targets[@]}"; do
  log="$build/findings/$target.log"
  status=0
  wait "${pids[$target]}" || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  if [ "$status" -eq 0 ]; then
    echo "$target: ${runs:-?} runs, nothing found"
  else
    failed=1
    echo "$target: FOUND A FAULT (exit status $status); the input:"
    find "$build/findings/$target" -type f -newer "$work/start"
    grep -m1 -A25 -E '^==[0-9]+==|runtime error|deadly signal|ALARM|out-of-memory' "$log" || tail -n 30 "$log"
  fi
done
exit "$failed"
