#!/bin/sh
# nef-batch stops: the first SIGINT or SIGTERM ends a search whose local
# search keeps moving, a buffer past its memory bound stops the run, and a
# search whose worker threads the system refuses runs on those it got, or
# says why it cannot run.
# Usage: sh stop.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
. "$(dirname "$0")/lib/harness.sh"
search_start stop "$1" "$3"
loop="$2/analysis/fast_search_loop_17.xml"
loop_args="--grid-size 5 --fill 1 --max-overlap 10 --removal-cost 2 --partial-removal --fractional-cost --create-grid"

# A data set on which a fast local search once moved for ever; the iterations
# are many, so only the signal can end the run, once it is in the search.
for case in INT: TERM: INT:,threads=2 TERM:,threads=3; do
  signal=${case%%:*}
  extra=${case#*:}
  name="loop-$signal$extra"
  # shellcheck disable=SC2086
  $batch --seed 1 --progress --open "$loop" $loop_args \
    --search "sectors=full,sector-size=5,hold=4,iterations=1000000000,seed=77$extra" \
    > "$work/$name.txt" 2> "$work/$name.err" &
  pid=$!
  wait_for_progress "$work/$name.err" "$pid"
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  case $signal in INT) want=130 ;; TERM) want=143 ;; esac
  [ "$status" = "$want" ] || fail "$name: exit status $status, expected $want ($(tail -c 300 "$work/$name.err"))"
  grep -qxF "**** Search interrupted ****" "$work/$name.txt" || fail "$name: no interruption line"
  grep -q '^Stored reconstructions: ' "$work/$name.txt" || fail "$name: no report"
done

# A buffer that would outgrow its memory stops the run, keeping (and saving)
# what it stored, and says so; a keep-all search grows by one a iteration.
# The workers' copies of the buffer count too, so they are given more room.
grid="--seed 3 --open $work/random.xml --grid-size 5 --fill 1 --create-grid"
for case in 1: 8:,threads=3; do
  mb=${case%%:*}
  extra=${case#*:}
  name="full-$mb"
  # shellcheck disable=SC2086
  $batch $grid --store-limit "$mb" --search "iterations=1000000000,keep-all$extra" \
    --save-results "$work/$name.nfr" > "$work/$name.txt" 2> "$work/$name.err"
  status=$?
  [ "$status" = 1 ] || fail "$name: exit status $status, expected 1 ($(head -c 300 "$work/$name.err"))"
  kept=$(sed -n "s/^The stored reconstructions of tree 0 (random tree 1) reached the memory set aside for them ($mb MB): the run was stopped, keeping the \([0-9]*\) stored\.$/\1/p" "$work/$name.err")
  [ -n "$kept" ] || fail "$name: no word of the full buffer in $(head -c 300 "$work/$name.err")"
  grep -qxF "**** Search interrupted ****" "$work/$name.txt" || fail "$name: no interruption line"
  grep -q "^The stored reconstructions of tree 0 .*keeping the $kept stored\.$" "$work/$name.txt" ||
    fail "$name: the log does not say the buffer was full"
  saved=$(grep -c '<Reconstruction' "$work/$name.nfr")
  [ "$saved" = "$kept" ] || fail "$name: $saved saved, $kept said kept"
  [ "${kept:-0}" -ge 2 ] || fail "$name: only ${kept:-0} kept"
done
# A refinement stops at its first store past the bound and loses nothing.
# shellcheck disable=SC2086
$batch $grid --search iterations=30,keep-all --store-limit 1 --refine hold=3 \
  --save-results "$work/refined.nfr" > "$work/refined.txt" 2> "$work/refined.err"
status=$?
[ "$status" = 1 ] || fail "refine: exit status $status, expected 1 ($(head -c 300 "$work/refined.err"))"
grep -q '^The stored reconstructions of tree 0 (random tree 1) reached the memory set aside for them (1 MB)' \
  "$work/refined.err" || fail "refine: no word of the full buffer in $(head -c 300 "$work/refined.err")"
searched=$(sed -n 's/^Stored reconstructions: \([0-9]*\)$/\1/p' "$work/refined.txt" | head -1)
[ "$(grep -c '<Reconstruction' "$work/refined.nfr")" -ge "${searched:-1000000}" ] ||
  fail "refine: fewer saved than the search stored ($searched)"
for value in 0 0.5 -3 lots 2e9; do
  $batch --store-limit "$value" > /dev/null 2> "$work/bad.err" && fail "--store-limit $value accepted"
  grep -qxF "nef-batch: --store-limit: not a size of 1 to 1e9 megabytes: $value" "$work/bad.err" ||
    fail "--store-limit $value: $(cat "$work/bad.err")"
done

# The system's limit on a user's threads: a user of its own, so that no other
# process counts against it (root is not held to the limit). A worker less
# changes nothing of what the search finds.
uid=$((40000 + $$ % 20000))
limited() {
  nproc=$1
  shift
  setpriv --reuid="$uid" --regid="$uid" --clear-groups prlimit --nproc="$nproc" "$@"
}
if [ "$(id -u)" = 0 ] && command -v prlimit > /dev/null &&
  setpriv --reuid="$uid" --regid="$uid" --clear-groups true 2> /dev/null; then
  chmod a+rx "$work" && chmod a+r "$work/random.xml"
  args="--seed 3 --open $work/random.xml --grid-size 5 --fill 1 --create-grid"
  # shellcheck disable=SC2086
  $batch $args --search iterations=12,threads=1 > "$work/one.txt" 2>&1 ||
    fail "threads=1 failed"
  # The main thread and two workers.
  # shellcheck disable=SC2086
  limited 3 $batch $args --search iterations=12,threads=6 > "$work/few.txt" 2> "$work/few.err"
  status=$?
  [ "$status" = 0 ] || fail "3 threads allowed: exit status $status ($(head -c 300 "$work/few.err"))"
  grep -q '^Only 2 of 6 worker threads could be started (' "$work/few.txt" ||
    fail "3 threads allowed: no word of the workers missing in $(head -c 600 "$work/few.txt")"
  grep -v '^Only 2 of 6 worker\|^Time used on search: ' "$work/few.txt" > "$work/few.cut"
  grep -v '^Time used on search: ' "$work/one.txt" > "$work/one.cut"
  same "3 threads allowed: the log" "$work/one.cut" "$work/few.cut"
  # No thread at all: not even the leak checker gets one.
  # shellcheck disable=SC2086
  ASAN_OPTIONS=detect_leaks=0 limited 1 $batch $args --search iterations=12,threads=4 \
    > "$work/none.txt" 2> "$work/none.err"
  status=$?
  [ "$status" = 1 ] || fail "no thread allowed: exit status $status, expected 1 ($(head -c 300 "$work/none.err"))"
  grep -q '^The search could not start a worker thread (' "$work/none.err" ||
    fail "no thread allowed: no error in $(head -c 300 "$work/none.err")"
  grep -qxF "**** Search interrupted ****" "$work/none.txt" || fail "no thread allowed: no interruption line"
else
  echo "stop.sh: thread limits not checked (needs root, a working setpriv and prlimit)"
fi

finish stop.sh
