#!/bin/sh
# nef-batch --export barriers-geojson / barriers-kml: one line feature per
# consensus vicariance that --barriers lists, each with a segment at least,
# in WGS84, with the node and tree, as ogrinfo reads them.
# Usage: sh barrier_lines.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
batch="$1"
examples="$(cd "$(dirname "$0")/../../examples" && pwd)"
work="$3/barrier-lines"
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/lib/harness.sh"

expect() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

$batch --seed 4 --open "$examples/anolis.xml" --create-grid --search iterations=6,hold=5 --consensus \
  --barriers --export barriers-geojson:"$work/barriers" --export barriers-kml:"$work/barriers.kml" \
  >"$work/run.out" 2>"$work/run.err" || fail "run: $(cat "$work/run.err")"
listed=$(grep -c '^Tree [0-9]*, node [0-9]*: ' "$work/run.out")
[ "$listed" -gt 0 ] || fail "no barriers listed"

for f in barriers.geojson barriers.kml; do
  ogrinfo -ro -al "$work/$f" >"$work/$f.ogr" 2>&1 || fail "ogrinfo $f: $(cat "$work/$f.ogr")"
  expect "$f layer" "$(sed -n 's/^Layer name: //p' "$work/$f.ogr")" barrier
  expect "$f features" "$(sed -n 's/^Feature Count: //p' "$work/$f.ogr")" "$listed"
  expect "$f lines" "$(grep -c '^  MULTILINESTRING ((' "$work/$f.ogr")" "$listed"
  # Every coordinate is a longitude and a latitude.
  bad=$(grep '^  MULTILINESTRING' "$work/$f.ogr" | tr '(),' '\n\n\n' | awk 'NF == 2 && ($1 < -180 || $1 > 540 || $2 < -90 || $2 > 90)' | head -1)
  [ -z "$bad" ] || fail "$f: off the globe: $bad"
done
grep -q '^Geometry: Multi Line String' "$work/barriers.geojson.ogr" || fail "geojson geometry type"
grep -q 'WGS 84' "$work/barriers.geojson.ogr" || fail "geojson not in WGS84"
# The features name the nodes --barriers names, in its order.
expect "nodes" "$(sed -n 's/^  node (Integer) = //p' "$work/barriers.geojson.ogr" | tr '\n' ' ')" \
  "$(sed -n 's/^Tree [0-9]*, node \([0-9]*\): .*/\1/p' "$work/run.out" | tr '\n' ' ')"
expect "trees" "$(sed -n 's/^  tree (Integer) = //p' "$work/barriers.geojson.ogr" | tr '\n' ' ')" \
  "$(sed -n 's/^Tree \([0-9]*\), node .*/\1/p' "$work/run.out" | tr '\n' ' ')"

# Without a consensus: the barrier of the node given.
$batch --seed 4 --open "$examples/anolis.xml" --create-grid --search iterations=6,hold=5 --node 2 \
  --export barriers-geojson:"$work/node.geojson" >/dev/null 2>"$work/node.err" || fail "node: $(cat "$work/node.err")"
expect "one node" "$(ogrinfo -ro -al -so "$work/node.geojson" 2>/dev/null | sed -n 's/^Feature Count: //p')" 1

finish barrier_lines
