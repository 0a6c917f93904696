#!/bin/sh
# nef-batch --open: the log text on stdout, error texts on stderr, the exit status.
# Usage: sh open.sh NEF_BATCH TESTS_DATA_DIR ARTEFACT_DIR
batch=${1:?nef-batch}
data=${2:?data folder}
out=${3:?artefact folder}/batch-open
mkdir -p "$out"
. "$(dirname "$0")/lib/harness.sh"

# check NAME STATUS EXPECTED_STDOUT EXPECTED_STDERR -- ARGS...
check() {
  name=$1 status=$2 stdout=$3 stderr=$4
  shift 5
  "$batch" "$@" >"$out/$name.out" 2>"$out/$name.err"
  got=$?
  printf '%b' "$stdout" >"$out/$name.out.expected"
  printf '%b' "$stderr" >"$out/$name.err.expected"
  [ "$got" = "$status" ] || fail "$name: exit status $got, expected $status"
  same "$name: stdout" "$out/$name.out.expected" "$out/$name.out"
  same "$name: stderr" "$out/$name.err.expected" "$out/$name.err"
}

good=$data/input/valid-kml-folders.kml
bad=$data/input/fail-one-child.xml
# Standard output ends with a line feed.
log="\n\nFile $good read\n\n2 new terminals added (2 with records)\n2 new records added\n1 records outside terminals skipped\n"

check good 0 "$log" "" -- --seed 1 --open "$good"
check bad 1 "" "\nFewer than 2 descendants in a node\nFile $bad, line 13\n" -- --seed 1 --open "$bad"
# The failed second read stops the run; the first file's log is out already.
check good-then-bad 1 "$log" "\nFewer than 2 descendants in a node\nFile $bad, line 13\n" \
  -- --seed 1 --open "$good" --open "$bad" --open "$good"
check missing 1 "" "\nUnable to open file $data/none.xml\n" -- --seed 1 --open "$data/none.xml"
check no-file 2 "" "nef-batch: --open needs FILE\n" -- --open

finish open.sh
