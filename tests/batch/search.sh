#!/bin/sh
# nef-batch --search, --refine and --progress: the menu commands' log, replay
# by seed, settings that mirror the dialogs, and the errors.
# Usage: sh search.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
batch="$1"
data="$2/analysis/valid-two-trees.xml"
work="$3/search"
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/lib/harness.sh"

# contains NAME FILE TEXT: the file holds the text as one line.
contains() {
  grep -qxF -- "$3" "$2" || fail "$1: no line '$3' in $2"
}

open="--open $data --create-grid"

# Two runs with one seed print the same, but for the time line.
for run in 1 2; do
  $batch --seed 11 $open --search iterations=30,hold=5,anneal=gibbs,generations=40 --refine fuse \
    > "$work/seeded-$run.txt" 2> "$work/seeded-$run.err" || fail "seeded run $run failed"
  grep -v '^Time used on search: ' "$work/seeded-$run.txt" > "$work/seeded-$run.cut"
done
cmp -s "$work/seeded-1.cut" "$work/seeded-2.cut" || fail "seeded runs differ"
[ -s "$work/seeded-1.err" ] && fail "seeded run wrote to stderr"
for line in "------ > Searching < ------" "Using Page's heuristics" "Flipping nodes" \
  "Starting with a sector of 20 nodes" "Using Gibb's annealing (40 generations)" \
  "30 iterations per tree" "Holding 5 reconstructions per iteration" "Tree 0 (north)" \
  "Tree 1 (south)" "------ > Refining < ------" "Fusing reconstructions"; do
  contains "seeded" "$work/seeded-1.txt" "$line"
done
[ "$(grep -c '^Time used on search: 0h:0m:[0-9]*s$' "$work/seeded-1.txt")" = 2 ] ||
  fail "seeded: not two time lines"
# Each tree's report: a best score below the OR cost of 4 and hits within the iterations.
grep -A2 '^Tree 0 (north)$' "$work/seeded-1.txt" | head -3 > "$work/north.txt"
hits=$(sed -n 's/^Hits: \([0-9]*\) of 30 iterations$/\1/p' "$work/north.txt")
[ -n "$hits" ] && [ "$hits" -ge 1 ] && [ "$hits" -le 30 ] || fail "north: hits '$hits'"
grep -q '^Best score: [0-3]\.0000$' "$work/north.txt" || fail "north: best score not below the OR cost"

# Without a seed the drawn one comes first, and replaying it gives the same run.
$batch $open --search iterations=8,hill,no-flip,sectors=none > "$work/drawn.txt" 2>&1 ||
  fail "unseeded run failed"
seed=$(sed -n '1s/^Random seed: \([0-9]*\)$/\1/p' "$work/drawn.txt")
if [ -z "$seed" ]; then
  fail "unseeded: first line is not the seed"
else
  $batch --seed "$seed" $open --search iterations=8,hill,no-flip,sectors=none > "$work/replay.txt" 2>&1
  sed '1d' "$work/drawn.txt" | grep -v '^Time used' > "$work/drawn.cut"
  grep -v '^Time used' "$work/replay.txt" > "$work/replay.cut"
  cmp -s "$work/drawn.cut" "$work/replay.cut" || fail "replaying seed $seed differs"
  contains "unseeded" "$work/drawn.txt" "Using simple Hill climbing heuristic"
  contains "unseeded" "$work/drawn.txt" "Removing nodes"
  grep -q "sector" "$work/drawn.txt" && fail "unseeded: sectors were asked off"
fi

# Settings not given keep what the last dialog took: the second search opens
# with 7 iterations and the OR constraint off again.
$batch --seed 1 $open --search iterations=7,or-constrained,sectors=full,sector-size=4 --search \
  > "$work/again.txt" 2>&1 || fail "repeated search failed"
[ "$(grep -c '^7 iterations per tree$' "$work/again.txt")" = 2 ] || fail "again: iterations not kept"
[ "$(grep -c '^Constraining to OR reconstruction$' "$work/again.txt")" = 1 ] ||
  fail "again: OR constraint not dropped"
[ "$(grep -c '^Using sectors of 4 nodes$' "$work/again.txt")" = 2 ] || fail "again: sectors not kept"

# The dialogs' fallbacks: hold 0 holds 10, accept equals 0 becomes 50, no iterations no search.
$batch --seed 1 $open --search iterations=2,hold=0,accept-equals=0,anneal=blind,generations=5 \
  --search iterations=0 > "$work/fallback.txt" 2> "$work/fallback.err" || fail "fallback run failed"
contains "fallback" "$work/fallback.txt" "Holding 10 reconstructions per iteration"
contains "fallback" "$work/fallback.txt" "Using blind annelaing (5 generations)"
[ "$(grep -c 'Searching' "$work/fallback.txt")" = 1 ] || fail "fallback: iterations=0 searched"

# Errors name the setting or say what is missing, and stop the run.
$batch $open --search iterations=5,bogus=1 > /dev/null 2> "$work/bogus.err" && fail "unknown setting accepted"
contains "bogus" "$work/bogus.err" "nef-batch: --search: unknown setting: bogus"
for case in "anneal=hot|bad value for anneal: hot" "page=1|setting page takes no value" \
  "iterations|setting iterations needs a value (iterations=...)"; do
  $batch $open --search "${case%%|*}" > /dev/null 2> "$work/case.err" && fail "accepted ${case%%|*}"
  contains "${case%%|*}" "$work/case.err" "nef-batch: --search: ${case#*|}"
done
$batch $open --refine > /dev/null 2> "$work/norecs.err" && fail "refine without a search accepted"
contains "norecs" "$work/norecs.err" "nef-batch: --refine: no stored reconstructions: run --search first"
$batch --open "$data" --search > /dev/null 2> "$work/nogrid.err" && fail "search without a grid accepted"
contains "nogrid" "$work/nogrid.err" "nef-batch: --search: no grid: create one first"
$batch $open --search iterations=1 --refine sideways > /dev/null 2> "$work/side.err" &&
  fail "unknown refine setting accepted"
contains "side" "$work/side.err" "nef-batch: --refine: unknown setting: sideways"

# --progress shows a long run is alive, on stderr only.
$batch --seed 2 --progress $open --search iterations=1000000000,anneal=nixon,generations=1000000000 \
  > "$work/progress.txt" 2> "$work/progress.err" &
pid=$!
sleep 3
kill "$pid" 2> /dev/null
wait "$pid" 2> /dev/null
grep -q '^Progress: tree 1 of 2, iteration 1 of 1000000000$' "$work/progress.err" ||
  fail "progress: no progress line in $(head -c 300 "$work/progress.err")"
grep -q '^Progress' "$work/progress.txt" && fail "progress: printed to stdout"

finish search.sh
