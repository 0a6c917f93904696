#!/bin/sh
# nef-batch evaluation=fast (the default) and evaluation=plain print the same
# log, but for the time lines, over strategies and option sets on generated
# data, and a bad value is refused.
# Usage: sh evaluation.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
. "$(dirname "$0")/lib/harness.sh"
search_start evaluation "$1" "$3"

# run NAME FILE OPTIONS...: both evaluations, the logs compared.
run() {
  name=$1
  file=$2
  shift 2
  for mode in fast plain; do
    args=$(echo "$*" | sed "s/EVAL/evaluation=$mode/g")
    # shellcheck disable=SC2086
    $batch --seed 3 --open "$work/$file" --grid-size 5 --fill 1 --create-grid $args \
      > "$work/$name-$mode.txt" 2> "$work/$name-$mode.err" || fail "$name ($mode) failed"
    grep -v '^Time used on search: ' "$work/$name-$mode.txt" > "$work/$name-$mode.cut"
  done
  same "$name" "$work/$name-plain.cut" "$work/$name-fast.cut"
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

$batch --open "$work/random.xml" --create-grid --search evaluation=quick > /dev/null 2> "$work/bad.err" &&
  fail "evaluation=quick accepted"
grep -q "evaluation" "$work/bad.err" || fail "evaluation=quick: no word of the setting"

finish evaluation.sh
