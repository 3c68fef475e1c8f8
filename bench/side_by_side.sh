#!/usr/bin/env bash
# Games side by side in one folder: every round starts GAMES headless games at once, each of which
# plays level 1 to the time limit, enters the top ten under initials of its own and ends; after
# the round the score file is checked: whole, in the game's order, and holding every entry that
# was written unless ten better or equal ones pushed it out. Prints one line a round and a total;
# exits non-zero when an entry was lost or the file was not whole.
#   bench/side_by_side.sh BINARY [ROUNDS] [GAMES]     (10 rounds of 8 games by default)
set -uo pipefail
binary=${1:?usage: bench/side_by_side.sh BINARY [ROUNDS] [GAMES]}
rounds=${2:-10}
games=${3:-8}
[ "$games" -le 26 ] && [ "$rounds" -le 26 ] || { echo "side_by_side: at most 26 rounds and 26 games" >&2; exit 2; }
binary=$(realpath "$binary")
pictures=$(dirname "$binary")
work=$(mktemp -d /tmp/delvorix-side-XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/game"
cp "$pictures/DELVORIX.OVL" "$pictures/DELVORIX.OV1" "$work/game/" || exit 2

letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ
lower=abcdefghijklmnopqrstuvwxyz
# Game g takes its gold 3 s after game g-1, when each piece is worth 15 points less, so the games
# of a round mostly score differently; the rounds repeat the same scores, so ties are met too.
# The initials come well after the time limit, which the men lost on the way put off.
script() {  # round game
  local r=$1 g=$2 t
  t=$((8 + 3 * g))
  cat <<EOF
at 8 key enter
at $t.5 key left
at $((t + 1)).0 key left
at $((t + 1)).5 key left
at 229 dump $work/dump-$r-$g.txt
at 230 key ${lower:r-1:1}
at 230.2 key ${lower:g:1}
at 230.4 key enter
at 238 key space
at 240 key n
at 260 end
EOF
}

failed=0
start=$(date +%s.%N)
for ((r = 1; r <= rounds; r++)); do
  pids=()
  for ((g = 0; g < games; g++)); do
    script "$r" "$g" >"$work/script-$r-$g.txt"
    (cd "$work/game" && exec "$binary" --headless "$work/script-$r-$g.txt" \
      >"$work/out-$r-$g.txt" 2>&1) &
    pids+=($!)
  done
  status=0
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  pids=()
  [ $status -eq 0 ] || { echo "side_by_side: round $r: a game ended with an error" >&2; failed=1; }
  # Every entry written so far, as "initials score", for the check.
  for ((rr = 1; rr <= r; rr++)); do
    for ((g = 0; g < games; g++)); do
      score=$(sed -n 's/^Score=//p' "$work/dump-$rr-$g.txt" 2>/dev/null)
      echo "${letters:rr-1:1}${letters:g:1} ${score:-0}"
    done
  done >"$work/written.txt"
  python3 - "$work/game/DELVORIX.SCR" "$work/written.txt" "$r" <<'EOF' || failed=1
import sys
path, written, round_ = sys.argv[1], sys.argv[2], sys.argv[3]
data = open(path, 'rb').read()
problems = []
if not data.endswith(b'\x1a'):
    problems.append('no end-of-file byte')
lines = data[:-1].split(b'\r\n')
if lines[-1] != b'' or len(lines) != 11:
    problems.append('%d lines' % (len(lines) - 1))
table = []
for line in lines[:10]:
    fields = line.split(b',')
    if len(fields) != 4:
        problems.append('a line of %d fields' % len(fields))
        continue
    table.append((fields[0].decode('latin-1').strip(), float(fields[1])))
scores = [s for _, s in table]
if scores != sorted(scores, reverse=True):
    problems.append('not in order: %s' % scores)
entries = {}
for line in open(written):
    name, score = line.split()
    entries[name] = float(score)
inTable = {name for name, s in table if s > 0}
for name in inTable - entries.keys():
    problems.append('an entry nobody wrote: ' + name)
lowest = min(scores) if len(scores) == 10 else 0
for name, score in entries.items():
    if score > 0 and name not in inTable and not (len(inTable) == 10 and score <= lowest):
        problems.append('lost %s (%g)' % (name, score))
kept = len(inTable & set(entries))
print('round %s: %d entries written, %d in the table%s' %
      (round_, len(entries), kept, '; ' + '; '.join(problems) if problems else ', all kept'))
sys.exit(1 if problems else 0)
EOF
done
end=$(date +%s.%N)
python3 -c "import sys; r,g,s,e=map(float,sys.argv[1:]); print('%d rounds of %d games side by side: %.1f s, %.2f s a round' % (r, g, e - s, (e - s) / r))" \
  "$rounds" "$games" "$start" "$end"
[ $failed -eq 0 ] && echo "side_by_side: every entry kept" || echo "side_by_side: FAILED"
exit $failed
