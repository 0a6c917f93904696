#!/bin/sh
# nef-batch --search threads=N: the log (but for the time line) and the saved
# results are the same for 1, 2 and 8 workers over the strategies; the log
# and the results' provenance say how the iterations were seeded; a stop by
# signal leaves what a run of the iterations it reports leaves; bad values
# are refused.
# Usage: sh threads.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
. "$(dirname "$0")/lib/harness.sh"
search_start threads "$1" "$3"

# run NAME FILE OPTIONS...: THREADS becomes threads=1, 2 and 8; logs and results compared.
run() {
  name=$1
  file=$2
  shift 2
  for n in 1 2 8; do
    args=$(echo "$*" | sed "s/THREADS/threads=$n/g")
    # shellcheck disable=SC2086
    $batch --seed 3 --open "$work/$file" --grid-size 5 --fill 1 --create-grid $args \
      --save-results "$work/$name-$n.nfr" > "$work/$name-$n.txt" 2> "$work/$name-$n.err" ||
      fail "$name ($n workers) failed: $(head -c 300 "$work/$name-$n.err")"
    grep -v '^Time used on search: ' "$work/$name-$n.txt" > "$work/$name-$n.cut"
  done
  for n in 2 8; do
    same "$name log, $n workers" "$work/$name-1.cut" "$work/$name-$n.cut"
    same "$name results, $n workers" "$work/$name-1.nfr" "$work/$name-$n.nfr"
  done
}

run page random.xml --search iterations=12,THREADS
run hill balanced.xml --search iterations=10,hill,no-flip,sectors=none,THREADS
run sectors balanced.xml --search iterations=6,sectors=full,sector-size=9,THREADS
run blind random.xml --search iterations=5,anneal=blind,generations=100,accept-equals=30,THREADS
run gibbs random.xml --search iterations=4,anneal=gibbs,generations=20,sector-size=8,THREADS
run nixon random.xml --partial-removal --partial-cost 0.5 \
  --search iterations=3,anneal=nixon,generations=8,sector-size=8,THREADS
run keep random.xml --search iterations=3,hold=2 \
  --search iterations=6,keep-actual,keep-all,or-constrained,THREADS --refine

# The log and the provenance say the iterations were seeded one by one; the
# number of workers is in neither, and the classic search says nothing new.
grep -qxF "Each iteration seeded in turn from the random seed" "$work/page-1.txt" ||
  fail "page: no seeding line"
grep -q "seeds=per-iteration</search>" "$work/page-1.nfr" || fail "page: no seeding in the provenance"
$batch --seed 3 --open "$work/random.xml" --grid-size 5 --fill 1 --create-grid \
  --open-results "$work/page-1.nfr" > "$work/provenance.txt" 2>&1 || fail "reading the results failed"
grep -q "seeds=per-iteration" "$work/provenance.txt" || fail "provenance not shown: $(head -c 300 "$work/provenance.txt")"
grep -qi "threads=\|worker" "$work/page-1.txt" "$work/page-1.nfr" && fail "the number of workers is recorded"
$batch --seed 3 --open "$work/random.xml" --grid-size 5 --fill 1 --create-grid --search iterations=4 \
  --save-results "$work/classic.nfr" > "$work/classic.txt" 2>&1 || fail "classic run failed"
grep -q "seeded\|seeds=" "$work/classic.txt" "$work/classic.nfr" && fail "classic run notes per-iteration seeds"

# SIGINT ends the run as Stop does: no iteration starts after it, and only
# whole ones count, so the seed it logged and the iterations it reports
# give the same report again.
$batch --progress --open "$work/random.xml" --grid-size 5 --fill 1 --create-grid \
  --search iterations=1000000000,anneal=blind,generations=200,threads=3 \
  > "$work/stop.txt" 2> "$work/stop.err" &
pid=$!
# Once the progress line says an iteration was offered, so that the stopped
# run reports at least one, however slow the build.
wait_for_progress "$work/stop.err" "$pid" 'iteration ([2-9]|[1-9][0-9]+) of'
kill -INT "$pid"
wait "$pid"
status=$?
[ "$status" = 130 ] || fail "stop: exit status $status, expected 130"
grep -qxF "**** Search interrupted ****" "$work/stop.txt" || fail "stop: no interruption line"
seed=$(sed -n 's/^Random seed: \([0-9]*\)$/\1/p' "$work/stop.txt" | tail -1)
done=$(sed -n 's/^Hits: [0-9]* of \([0-9]*\) iterations$/\1/p' "$work/stop.txt")
if [ -z "$seed" ] || [ -z "$done" ] || [ "$done" -lt 1 ]; then
  fail "stop: seed '$seed', iterations '$done' in $(head -c 600 "$work/stop.txt")"
else
  $batch --open "$work/random.xml" --grid-size 5 --fill 1 --create-grid \
    --search "iterations=$done,anneal=blind,generations=200,threads=2,seed=$seed" \
    > "$work/again.txt" 2>&1 || fail "stop: the replay failed"
  # The search's report is the last one of the tree.
  grep -A3 '^Tree 0 (' "$work/stop.txt" | tail -4 > "$work/stop.report"
  grep -A3 '^Tree 0 (' "$work/again.txt" | tail -4 > "$work/again.report"
  grep -q '^Hits: [1-9]' "$work/stop.report" || fail "stop: no hits in $(cat "$work/stop.report")"
  same "stop: the replay of $done iterations" "$work/stop.report" "$work/again.report"
fi

for value in 0 -2 two 1025 2.5; do
  $batch --open "$work/random.xml" --create-grid --search "iterations=2,threads=$value" \
    > "$work/bad.txt" 2> "$work/bad.err" && fail "threads=$value accepted"
  grep -qxF "nef-batch: --search: bad value for threads: $value" "$work/bad.err" ||
    fail "threads=$value: $(cat "$work/bad.err")"
done
$batch --open "$work/random.xml" --create-grid --search iterations=2,threads > /dev/null 2> "$work/bad.err" &&
  fail "threads without a value accepted"
grep -q "threads" "$work/bad.err" || fail "threads without a value: no word of the setting"
$batch --help | tr -s ' \n' ' ' | grep -q "threads=T" || fail "--help: no threads=T"

finish threads.sh
