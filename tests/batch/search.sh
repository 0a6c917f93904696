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
  "Starting with a sector of 20 nodes" "Using Gibbs annealing (40 generations)" \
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

# Each search and refinement logs the seed it ran from; given back as seed=N
# it repeats the run whatever state the generator is in.
$batch --seed 5 $open --search iterations=6,anneal=blind,generations=20 --refine \
  > "$work/logged.txt" 2>&1 || fail "logged run failed"
seeds=$(sed -n 's/^Random seed: \([0-9]*\)$/\1/p' "$work/logged.txt")
searchSeed=$(echo "$seeds" | sed -n 1p)
refineSeed=$(echo "$seeds" | sed -n 2p)
if [ -z "$refineSeed" ]; then
  fail "logged: no seed for the search and the refinement"
else
  $batch --seed 77 $open --search iterations=6,anneal=blind,generations=20,seed="$searchSeed" \
    --refine seed="$refineSeed" > "$work/relogged.txt" 2>&1 || fail "replay by seed=N failed"
  grep -v '^Time used' "$work/logged.txt" > "$work/logged.cut"
  grep -v '^Time used' "$work/relogged.txt" > "$work/relogged.cut"
  cmp -s "$work/logged.cut" "$work/relogged.cut" || fail "seed=N does not repeat the run"
fi

# Settings not given keep what the last dialog took: the second search opens
# with 7 iterations and the OR constraint off again.
$batch --seed 1 $open --search iterations=7,or-constrained,sectors=full,sector-size=4 --search \
  > "$work/again.txt" 2>&1 || fail "repeated search failed"
[ "$(grep -c '^7 iterations per tree$' "$work/again.txt")" = 2 ] || fail "again: iterations not kept"
[ "$(grep -c '^Constraining to OR reconstruction$' "$work/again.txt")" = 1 ] ||
  fail "again: OR constraint not dropped"
[ "$(grep -c '^Using sectors of 4 nodes$' "$work/again.txt")" = 2 ] || fail "again: sectors not kept"

# Where the dialog falls back to a default, nef-batch refuses: each bad
# value is named, nothing is searched, and the run fails.
for case in search:iterations=abc search:iterations=0 search:iterations=1e12 search:iterations=5x \
  search:iterations=99999999999 search:hold=0 search:hold=x search:sector-size=0 \
  search:sector-size=-3 search:generations=abc search:generations=0 search:accept-equals=0 \
  search:accept-equals=101 search:accept-equals=50.5 search:seed=-1 search:seed=4294967296 \
  refine:hold=0 refine:hold=2.5 refine:seed=x; do
  action=${case%%:*}
  setting=${case#*:}
  $batch --seed 1 $open --search iterations=2 --"$action" "$setting" > "$work/bad.txt" 2> "$work/bad.err"
  status=$?
  [ "$status" = 1 ] || fail "$case: exit status $status"
  contains "$case" "$work/bad.err" "nef-batch: --$action: bad value for ${setting%%=*}: ${setting#*=}"
  [ "$(grep -c 'Searching\|Refining' "$work/bad.txt")" = 1 ] || fail "$case: ran"
  [ "$(tail -c 1 "$work/bad.txt" | od -An -c | tr -d ' ')" = '\n' ] || fail "$case: no final line feed"
done

# Filtering keeps the reconstructions within the extra cost of the best one.
$batch --seed 1 $open --search iterations=5 --filter 0 > "$work/filter.txt" 2> "$work/filter.err" ||
  fail "filter run failed: $(cat "$work/filter.err")"
contains "filter" "$work/filter.txt" "Results filtered"
contains "filter" "$work/filter.txt" "Keeping best reconstructions"
for bad in -1 1,5 none; do
  $batch --seed 1 $open --search iterations=5 --filter "$bad" > /dev/null 2> "$work/filter.err" &&
    fail "filter $bad accepted"
  contains "filter $bad" "$work/filter.err" "nef-batch: --filter: not an extra cost of 0 or more: $bad"
done
$batch --seed 1 $open --filter 0 > /dev/null 2> "$work/filter.err" && fail "filter without a search accepted"
contains "filter first" "$work/filter.err" "nef-batch: --filter: no stored reconstructions: run --search first"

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

# --progress shows a long run is alive, on stderr only; SIGINT and SIGTERM
# stop it as the Stop button does: the search ends at its next check, the
# log so far is printed, no later action runs, and the status says which
# signal stopped it. Leak detection stays on for this path too.
for signal in INT TERM; do
  $batch --seed 2 --progress $open --search iterations=1000000000,anneal=nixon,generations=1000000000 \
    --refine > "$work/stop-$signal.txt" 2> "$work/stop-$signal.err" &
  pid=$!
  wait_for_progress "$work/stop-$signal.err" "$pid"
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  case $signal in INT) want=130 ;; TERM) want=143 ;; esac
  [ "$status" = "$want" ] || fail "stop $signal: exit status $status, expected $want ($(tail -c 300 "$work/stop-$signal.err"))"
  contains "stop $signal" "$work/stop-$signal.txt" "**** Search interrupted ****"
  grep -q '^Time used on search: ' "$work/stop-$signal.txt" || fail "stop $signal: no time line"
  grep -q 'Refining' "$work/stop-$signal.txt" && fail "stop $signal: the refinement ran"
  [ "$(tail -c 1 "$work/stop-$signal.txt" | od -An -c | tr -d ' ')" = '\n' ] || fail "stop $signal: no final line feed"
  grep -Eq '^Progress: tree 1 of 2, iteration 1 of 1000000000, [0-9]+ stored$' "$work/stop-$signal.err" ||
    fail "progress: no progress line in $(head -c 300 "$work/stop-$signal.err")"
  grep -q '^Progress' "$work/stop-$signal.txt" && fail "progress: printed to stdout"
done

finish search.sh
