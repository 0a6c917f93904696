#!/bin/sh
# nef-batch evaluation=fast (the default), evaluation=check and
# evaluation=plain print the same log, but for the time lines, over
# strategies and option sets on generated data and the files of faults once
# found, and a bad value is refused.
# Usage: sh evaluation.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
. "$(dirname "$0")/lib/harness.sh"
search_start evaluation "$1" "$3"

# run NAME FILE OPTIONS...: both evaluations, the logs compared.
run() {
  name=$1
  file=$2
  shift 2
  for mode in ${other:-fast} plain; do
    args=$(echo "$*" | sed "s/EVAL/evaluation=$mode/g")
    # shellcheck disable=SC2086
    $batch --seed 3 --open "$work/$file" --grid-size 5 --fill 1 --create-grid $args \
      > "$work/$name-$mode.txt" 2> "$work/$name-$mode.err" || fail "$name ($mode) failed"
    grep -v '^Time used on search: ' "$work/$name-$mode.txt" > "$work/$name-$mode.cut"
  done
  same "$name" "$work/$name-plain.cut" "$work/$name-${other:-fast}.cut"
}

run page random.xml --search iterations=4,EVAL --refine fuse,EVAL
# Simple refinement refines what it stores in turn: on the balanced file it
# walks through thousands of equal reconstructions, so it runs on the random one.
run refine random.xml --search iterations=2,hold=2,EVAL --refine hold=3,EVAL
run partial random.xml --partial-removal --partial-cost 0.5 --search iterations=4,hold=3,EVAL
run hill balanced.xml --search iterations=4,hill,no-flip,sectors=none,or-constrained,EVAL
run overlap balanced.xml --max-overlap 30 --fractional-cost --search iterations=3,sectors=full,sector-size=9,EVAL
run time balanced.xml --use-time --max-time 20 --max-time-lag 5 --lag-cost 0.5 --fractional-time-cost \
  --search iterations=3,EVAL
run blind random.xml --search iterations=2,anneal=blind,generations=100,accept-equals=30,EVAL
run gibbs random.xml --search iterations=2,anneal=gibbs,generations=20,sector-size=8,accept-equals=20,EVAL
run nixon random.xml --search iterations=2,anneal=nixon,generations=10,sector-size=8,EVAL

# run_as NAME ARGS...: both evaluations with nothing added, and each run
# bounded: one of these once never ended in fast mode.
run_as() {
  name=$1
  shift
  for mode in fast plain; do
    args=$(echo "$*" | sed "s/EVAL/evaluation=$mode/g")
    # shellcheck disable=SC2086
    timeout -s KILL 300 $batch $args > "$work/$name-$mode.txt" 2> "$work/$name-$mode.err" ||
      fail "$name ($mode) failed"
    grep -v '^Time used on search: ' "$work/$name-$mode.txt" > "$work/$name-$mode.cut"
  done
  same "$name" "$work/$name-plain.cut" "$work/$name-fast.cut"
}

# A partial removal taking the place of a sibling's, in a node of four
# children; grafts whose parents measure their children's overlap; costs
# whose sums round.
cp "$2/analysis/fast_search_loop_17.xml" "$2/analysis/fuse_overlap_60.xml" "$work/" || exit 1
run_as loop --seed 1 --open "$work/fast_search_loop_17.xml" --grid-size 5 --fill 1 --max-overlap 10 \
  --removal-cost 2 --partial-removal --fractional-cost --create-grid \
  --search sectors=full,sector-size=5,hold=4,iterations=3,seed=77,EVAL
run_as fuse --seed 156 --open "$work/fuse_overlap_60.xml" --grid-size 10 --fill 0 --max-overlap 20 \
  --create-grid --search iterations=2,hill --refine fuse,EVAL --save-results "$work/fuse-EVAL.nfr"
cmp -s "$work/fuse-evaluation=fast.nfr" "$work/fuse-evaluation=plain.nfr" || fail "fuse: saved results differ"
run nondyadic random.xml --removal-cost 0.1 --partial-removal --partial-cost 0.7 \
  --search iterations=4,hold=3,EVAL
# evaluation=check: every trial both ways, and the results the plain ones.
other=check run check random.xml --removal-cost 0.1 --partial-removal --partial-cost 0.7 \
  --max-overlap 20 --search iterations=2,hold=2,EVAL --refine fuse,EVAL

$batch --open "$work/random.xml" --create-grid --search evaluation=quick > /dev/null 2> "$work/bad.err" &&
  fail "evaluation=quick accepted"
grep -q "evaluation" "$work/bad.err" || fail "evaluation=quick: no word of the setting"

finish evaluation.sh
