#!/bin/sh
# nef-batch --export map-png / map-svg / map-pdf and tree-pdf: pictures of the example's
# map that the real clients open (identify, rsvg-convert, pdfinfo, pdftoppm),
# vector where they should be, with the world map, a node's sisters and its
# barrier where they belong, and the refusals.
# Usage: sh map_figures.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
batch="$1"
examples="$(cd "$(dirname "$0")/../../examples" && pwd)"
work="$3/map-figures"
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/lib/harness.sh"
LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/lib" && pwd)/lsan-fonts.supp:print_suppressions=0"
export LSAN_OPTIONS

expect() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}
# pixel FILE X Y: the pixel's colour as "r,g,b".
pixel() {
  convert "$1" -format '%[fx:int(255*p{'"$2"','"$3"'}.r)],%[fx:int(255*p{'"$2"','"$3"'}.g)],%[fx:int(255*p{'"$2"','"$3"'}.b)]' info: 2>/dev/null
}
# count FILE R G B: how many pixels have exactly that colour.
count() {
  hex=$(printf '#%02X%02X%02X' "$2" "$3" "$4")
  n=$(convert "$1" -alpha off -format %c histogram:info:- 2>/dev/null | grep -i "$hex" | sed 's/^ *\([0-9]*\):.*/\1/')
  echo "${n:-0}"
}

ex="$examples/anolis.xml"
$batch --open "$ex" --size 4000x2000 --export map-png:"$work/world" --export map-png:"$work/big.png" \
  --size 1200x600 --export map-svg:"$work/world.svg" --export map-pdf:"$work/world.pdf" \
  --no-basemap --export map-png:"$work/plain.png" >"$work/run.out" 2>"$work/run.err" ||
  fail "world pictures: $(cat "$work/run.err")"
[ -s "$work/run.err" ] && fail "world pictures wrote to stderr: $(cat "$work/run.err")"

# The PNG is as wide as asked; at 4000 x 2000, a degree is 11.1 pixels.
expect "PNG size" "$(identify -format '%w %h' "$work/world.png")" "4000 2000"
expect "large PNG size" "$(identify -format '%w %h' "$work/big.png")" "4000 2000"
# lon, lat -> x = (lon + 180) * 4000 / 360, y = (90 - lat) * 2000 / 180
expect "Pacific" "$(pixel "$work/world.png" 444 1000)" "255,255,255"   # -140, 0
[ "$(pixel "$work/world.png" 1389 1111)" != "255,255,255" ] || fail "Brazil is not filled" # -55, -10
# A record is a black outline.
[ "$(count "$work/world.png" 0 0 0)" -gt 100 ] || fail "no black record outlines"
# Without the world map, Brazil is white.
expect "no basemap" "$(pixel "$work/plain.png" 417 333)" "255,255,255"

# SVG: rsvg-convert reads it; everything is paths (no embedded image).
rsvg-convert "$work/world.svg" -o "$work/world-svg.png" 2>"$work/rsvg.err" || fail "rsvg-convert: $(cat "$work/rsvg.err")"
grep -q '<image' "$work/world.svg" && fail "SVG embeds an image"
[ "$(grep -c '<path' "$work/world.svg")" -gt 3 ] || fail "SVG has no paths"
# As rsvg draws it: the records' black outlines on filled land.
[ "$(count "$work/world-svg.png" 0 0 0)" -gt 83 ] || fail "SVG lacks the records' outlines"
[ "$(pixel "$work/world-svg.png" 556 444)" != "255,255,255" ] || fail "SVG: Brazil is not filled" # -55, -10 at 1600 x 800
expect "SVG: Pacific" "$(pixel "$work/world-svg.png" 178 400)" "255,255,255"

# PDF: one page of 1200 x 600 points, vector only, rendered by poppler.
info=$(pdfinfo "$work/world.pdf" 2>&1) || fail "pdfinfo: $info"
echo "$info" | grep -q '^Pages: *1$' || fail "PDF pages: $info"
echo "$info" | grep -q '^Page size: *1200 x 600 pts' || fail "PDF size: $info"
expect "PDF images" "$(pdfimages -list "$work/world.pdf" | tail -n +3 | wc -l)" "0"
pdftoppm -png -r 72 -singlefile "$work/world.pdf" "$work/world-pdf" || fail "pdftoppm"
expect "PDF page as pixels" "$(identify -format '%w %h' "$work/world-pdf.png")" "1200 600"
[ "$(pixel "$work/world-pdf.png" 417 333)" != "255,255,255" ] || fail "PDF: Brazil is not filled"

# A vicariant node of the consensus, fitted to its records: blue and red
# sisters and a green barrier.
$batch --seed 4 --open "$ex" --create-grid --search iterations=6,hold=5 --consensus \
  --node 2 --map-records --size 900x700 --export map-png:"$work/node.png" \
  --export map-svg:"$work/node.svg" >"$work/node.out" 2>"$work/node.err" || fail "node picture: $(cat "$work/node.err")"
expect "node PNG size" "$(identify -format '%w %h' "$work/node.png")" "900 700"
[ "$(count "$work/node.png" 0 0 255)" -gt 0 ] || fail "node: no blue sister"
[ "$(count "$work/node.png" 255 0 0)" -gt 0 ] || fail "node: no red sister"
[ "$(count "$work/node.png" 0 204 0)" -gt 20 ] || fail "node: no barrier"
rsvg-convert "$work/node.svg" -o "$work/node-svg.png" || fail "node SVG: rsvg-convert"

# The tree's PDF beside its SVG: the layout's size plus the names' margin,
# every terminal's name as text, the Bremer values with the consensus.
$batch --seed 4 --open "$ex" --create-grid --search iterations=6,hold=5 --consensus --layout ragged \
  --size 500x700 --export tree-pdf:"$work/tree" --export tree-pdf-bremer:"$work/bremer.pdf" \
  --export svg-bremer:"$work/bremer.svg" >"$work/tree.out" 2>"$work/tree.err" || fail "tree PDF: $(cat "$work/tree.err")"
for f in tree.pdf bremer.pdf; do
  info=$(pdfinfo "$work/$f" 2>&1) || fail "pdfinfo $f: $info"
  echo "$info" | grep -q '^Page size: *600 x 700 pts' || fail "$f size: $info"
  expect "$f names" "$(pdftotext "$work/$f" - | grep -c '^Anolis ')" 8  # the first tree's terminals
done
expect "Bremer values" "$(pdftotext "$work/bremer.pdf" - | grep -c '^[0-9]\.[0-9][0-9]$')" \
  "$(grep -c '<text[^>]*>[0-9]\.[0-9][0-9]<' "$work/bremer.svg")"

# refused NAME STDERR ARGS...
refused() {
  name=$1 expected=$2
  shift 2
  "$batch" "$@" >"$work/$name.out" 2>"$work/$name.err"
  got=$?
  expect "$name status" "$got" 1
  expect "$name stderr" "$(cat "$work/$name.err")" "$expected"
}
refused limits "nef-batch: --map-limits: not limits W,E,S,N with W < E and S < N on the globe: 10,-10,0,5" \
  --open "$ex" --map-limits 10,-10,0,5
refused limits3 "nef-batch: --map-limits: not limits W,E,S,N with W < E and S < N on the globe: 1,2,3" \
  --map-limits 1,2,3
refused norecords "nef-batch: --export: map-png: no records to fit the map to" \
  --map-records --export map-png:"$work/none.png"
refused nonode "nef-batch: --export: no node 999 in tree 1" --open "$ex" --node 999 --export map-pdf:"$work/x.pdf"
[ -e "$work/none.png" ] && fail "a refused picture was written"

# A typed region is what the picture shows: 20 W to 100 W, 30 S to 30 N fills 800 x 600.
$batch --open "$ex" --map-limits -100,-20,-30,30 --size 800x600 --export map-png:"$work/region.png" 2>"$work/region.err" ||
  fail "region: $(cat "$work/region.err")"
expect "region: Pacific off Peru" "$(pixel "$work/region.png" 50 400)" "255,255,255"  # -95, -10
[ "$(pixel "$work/region.png" 450 400)" != "255,255,255" ] || fail "region: Brazil is not filled"  # -55, -10

finish map_figures
