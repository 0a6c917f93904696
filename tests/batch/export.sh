#!/bin/sh
# nef-batch --export: every format written from the fixture after a search,
# each file handed to the client that reads it, and the refusals.
# Usage: export.sh NEF_BATCH TESTS_DATA_DIR ARTEFACT_DIR
set -u
BATCH=$1
DATA=$2/output/lizards.xml
OUT=$3/batch-export
rm -rf "$OUT"
mkdir -p "$OUT"
. "$(dirname "$0")/lib/harness.sh"
# Debian's python, where the clients are installed.
PY=/usr/bin/python3

# client NAME COMMAND...: the client accepts the file.
client() {
  name=$1
  shift
  "$@" >"$OUT/$name.client" 2>&1 || fail "$name: $* failed: $(cat "$OUT/$name.client")"
}

# refused NAME STDERR ARGS...: nef-batch stops with status 1 and says why.
refused() {
  name=$1 expected=$2
  shift 2
  "$BATCH" --seed 1 "$@" >"$OUT/$name.out" 2>"$OUT/$name.err"
  got=$?
  [ "$got" -eq 1 ] || fail "$name: exit status $got, expected 1"
  printf '%s\n' "$expected" >"$OUT/$name.err.expected"
  same "$name: stderr" "$OUT/$name.err.expected" "$OUT/$name.err"
}

cd "$OUT" || exit 1
"$BATCH" --seed 1 --open "$DATA" --export kml:data --export clado:clado --export phyloxml:phylo \
  --export phyloxml-records:records --export xyd:records --export table:table --export terms:terms \
  --export collections:collections --export svg:bare --grid-size 1 --fill 0 --create-grid --search iterations=5 \
  --export kml-reconstruction:node --node 2 --kml-view cells --export kml-reconstruction:cells \
  --kml-view records --kml-removed --export kml-tree:tree --export richness-kml:richness \
  --export pd-kml:pd --export ndm:ndm --export richness-table:richness --export pd-table:pd \
  --export richness-asc:richness --export pd-asc:pd --export cells-geojson:cells \
  --tree 1 --export nexus:translate --export nexus-tree:names --export tnt:tnt \
  --layout chrono --size 500x300 --export svg-reconstruction:chrono \
  --tree 2 --layout ragged --export svg-reconstruction:ragged \
  >export.out 2>export.err || fail "export run: $(cat export.err)"

for f in data.kml clado.xml phylo.xml records.xml node.kml cells.kml tree.kml richness.kml pd.kml \
  bare.svg chrono.svg ragged.svg; do
  client "xmllint-$f" xmllint --noout "$f"
done
# ogrinfo: one feature per record, sister cell or grid cell, and one per barrier.
for pair in data.kml:5 node.kml:6 cells.kml:4 richness.kml:5 pd.kml:5 cells.geojson:5; do
  f=${pair%:*} want=${pair#*:}
  got=$(ogrinfo -ro -al -so "$f" 2>/dev/null | sed -n 's/^Feature Count: //p' | awk '{s+=$1} END {print s+0}')
  [ "$got" = "$want" ] || fail "ogrinfo $f: $got features, expected $want"
done
for f in richness.asc pd.asc; do
  client "gdalinfo-$f" gdalinfo "$f"
  grep -q 'Size is 5, 4' "$OUT/gdalinfo-$f.client" || fail "gdalinfo $f: $(grep 'Size' "$OUT/gdalinfo-$f.client")"
done
[ "$(gdallocationinfo -valonly -geoloc richness.asc -169.5 69.5)" = 1 ] || fail "richness.asc: wrong value at -169.5 69.5"
for f in bare.svg chrono.svg ragged.svg; do
  client "rsvg-$f" rsvg-convert -o "$f.png" "$f"
done
client dendropy $PY -c '
import sys, dendropy
for path in sys.argv[1:]:
    t = dendropy.TreeList.get(path=path, schema="nexus", preserve_underscores=True)[0]
    assert t.label == "Anolis (morphology)", t.label
    assert [n.taxon.label for n in t.leaf_node_iter()] == ["Anolis alpha", "Anolis beta", "Draco volans"]
' translate.nex names.nex
client biopython $PY -c '
import sys
from Bio import Phylo
trees = list(Phylo.parse(sys.argv[1], "phyloxml"))
assert [t.name for t in trees] == ["Anolis (morphology)", "unnamed tree 1"], trees
assert sum(len(d.points) for t in trees for c in t.find_clades() for d in c.distributions) == 5
' records.xml
grep -q '^xread' tnt.tnt || fail "tnt.tnt: no xread"
grep -q 'A0-0	100000' ndm.dat || fail "ndm.dat: no line for square 0-0"

# What the reader reads back: the same trees and records.
"$BATCH" --seed 1 --open records.xml --export xyd:again >again.out 2>again.err || fail "reading records.xml back: $(cat again.err)"
same "records.xml read back" records.xyd again.xyd

refused unknown "nef-batch: --export: unknown format (see --list-formats): png:x" --open "$DATA" --export png:x
refused nogrid "nef-batch: --export: ndm: no grid: create one first" --open "$DATA" --export ndm:x
refused bremer "nef-batch: --export: svg-bremer: the consensus is not set on the tree" \
  --open "$DATA" --create-grid --export svg-bremer:x
refused notree "nef-batch: --export: no tree 3 (2 loaded)" --open "$DATA" --tree 3 --export nexus:x
refused nonode "nef-batch: --export: no node 40 in tree 1" --open "$DATA" --node 40 --export kml-tree:x
refused layout "nef-batch: --layout: not a layout (aligned, ragged or chrono): fan" --layout fan
refused size "nef-batch: --size: not a size WxH of 50 pixels or more each: 10x10" --size 10x10
refused chrono "nef-batch: --export: svg: the tree has no age for the chrono layout" \
  --open "$DATA" --tree 2 --layout chrono --export svg:x

finish export.sh
