#!/bin/sh
# nef-batch --consensus and --barriers: one report block per tree, one line
# per consensus vicariance, replay by seed, and the errors.
# Usage: sh barriers.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
batch="$1"
gen="$(dirname "$1")/nef-gen"
examples="$(cd "$(dirname "$0")/../../examples" && pwd)"
work="$3/barriers"
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/lib/harness.sh"

# expect NAME ACTUAL EXPECTED
expect() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

# check NAME FILE TREES: one consensus block per tree, and one barrier line
# per disjunct sister pair of the consensus.
check() {
  expect "$1 blocks" "$(grep -c '^Disjunct sister pairs: [0-9]*$' "$2")" "$3"
  expect "$1 supported" "$(grep -c '^Supported disjunctions: [0-9]*$' "$2")" "$3"
  pairs=$(sed -n 's/^Disjunct sister pairs: \([0-9]*\)$/\1/p' "$2" | awk '{ s += $1 } END { print s + 0 }')
  lines=$(grep -c '^Tree [0-9]*, node [0-9]*: [0-9]* partners, barrier of [0-9]* triangles, common barrier of [0-9]* triangles$' "$2")
  expect "$1 barrier lines" "$lines" "$pairs"
  grep -qx 'Barriers of consensus vicariances' "$2" || fail "$1: no barrier header"
}

run="--open $examples/anolis.xml --create-grid --search iterations=6,hold=5"
for n in 1 2; do
  $batch --seed 4 $run --consensus --barriers > "$work/example-$n.txt" 2> "$work/example-$n.err" ||
    fail "example run $n failed"
  grep -v '^Time used on search: ' "$work/example-$n.txt" > "$work/example-$n.cut"
done
same "replayed example" "$work/example-1.cut" "$work/example-2.cut"
[ -s "$work/example-1.err" ] && fail "example run wrote to stderr"
check example "$work/example-1.txt" 2
grep -qx 'Tree 0, (Anolis (morphology))' "$work/example-1.txt" || fail "example: no block for tree 0"
grep -qx 'Tree 1, (Anolis (molecules))' "$work/example-1.txt" || fail "example: no block for tree 1"
# --barriers after --consensus shows the consensus again without rebuilding it.
grep -qx 'Consensus of reconstructions' "$work/example-1.txt" || fail "example: consensus rebuilt"

if "$gen" --shape random --terminals 30 --records 4 --trees 3 --seed 8 --output "$work/three.xml"; then
  $batch --seed 2 --open "$work/three.xml" --create-grid --search iterations=4 --barriers \
    > "$work/three.txt" 2>&1 || fail "generated run failed"
  check generated "$work/three.txt" 3
else
  fail "nef-gen failed"
fi

# Errors: what is missing is said, and the exit status is not 0.
refuse() {
  name="$1"
  want="$2"
  shift 2
  if $batch "$@" > "$work/$name.out" 2> "$work/$name.err"; then
    fail "$name: exit status 0"
  fi
  grep -qxF -- "$want" "$work/$name.err" || fail "$name: no '$want' on stderr"
}
refuse nodata "nef-batch: --consensus: no data: open a data file first" --consensus
refuse nogrid "nef-batch: --barriers: no grid: create one first" --open "$examples/anolis.xml" --barriers
refuse nosearch "nef-batch: --consensus: no stored reconstructions: run --search first" \
  --open "$examples/anolis.xml" --create-grid --consensus

finish barriers.sh
