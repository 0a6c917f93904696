#!/bin/sh
# nef-batch used as a hostile user would: each case once made a crash, a
# sanitizer report or an unreadable message. Every case must end with the
# status and the error text shown, and nothing from a sanitizer.
# Usage: sh hostile.sh NEF_BATCH TESTS_DATA_DIR ARTEFACT_DIR
set -u
batch=${1:?nef-batch}
data=${2:?data folder}
work=${3:?artefact folder}/batch-hostile
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/lib/harness.sh"
# The feed writes its side files into the working directory.
cd "$work" || exit 1

# check NAME STATUS EXPECTED_STDERR -- ARGS...
check() {
  name=$1 status=$2 stderr=$3
  shift 4
  "$batch" --seed 1 "$@" >"$name.out" 2>"$name.err"
  got=$?
  [ "$got" = "$status" ] || fail "$name: exit status $got, expected $status"
  printf '%b' "$stderr" >"$name.err.expected"
  same "$name: stderr" "$name.err.expected" "$name.err"
}

trees=$data/analysis/valid-two-trees.xml
head -c 3000 /dev/zero | tr '\0' '\377' >garbage.bin
printf 'map\nline\n1 2\n nan nan\n' >bad-number.map

# A picture as large as the size option takes: the margin overflowed an int.
check huge-size 0 "" -- --open "$trees" --size 2147483647x2147483647 --export svg:huge
grep -q '<svg width="2147483747" height="2147483647"' huge.svg || fail "huge-size: not the size asked for"
xmllint --noout huge.svg || fail "huge-size: xmllint rejects the picture"

# Messages made for a message box end without a line feed: on stderr each
# one still gets a line of its own.
check feed-garbage 1 "Unknown file format\nFile: garbage.bin\nUnable to read file: garbage.bin\n" \
  -- --open "$trees" --feed garbage.bin
check feed-missing 1 "\nUnable to open file missing.txt\nUnable to read file: missing.txt\n" \
  -- --open "$trees" --feed missing.txt
check map-bad-number 1 \
  "Expecting number\nFile: bad-number.map, line: 4\nnef-batch: --open-map: bad-number.map was not read as a map\n" \
  -- --open-map bad-number.map

# Numbers that are no coordinate: 0e400 is 0 (it was NaN, saved as "-nan"
# and refused when read again), 1e400 and a hemisphere letter are bad records
# with their message; what is saved reads back.
record() { printf '<Node><name>%s</name><SpecimenInfo><Point><coordinates>%s</coordinates></Point></SpecimenInfo></Node>\n' "$1" "$2"; }
{ printf '<Nef><Tree><Node>\n'; record a "0e400,1"; record b "1e400,1"; record c "-60.2,10.5S"; printf '</Node></Tree></Nef>\n'; } >coords.xml
check coordinates 1 "\nBad '<coordinates>' token\nFile coords.xml, line 3\n\nBad '<coordinates>' token\nFile coords.xml, line 4\n" \
  -- --open coords.xml --save-data coords-back.xml
check coordinates-back 0 "" -- --open coords-back.xml
grep -q "<coordinates>0.000000,1.000000</coordinates>" coords-back.xml || fail "coordinates: 0e400 not saved as 0"
# A table's coordinates by their numeric prefix were other places.
printf 'Scientific name\tLatitude\tLongitude\nalpha\t10\xc2\xb030'"'"'S\t2\nalpha\t1\t60.2W\nalpha\t0x10\t1\nalpha\t1\t2\n' >prefix.txt
check feed-prefix 0 "" -- --open "$trees" --feed prefix.txt
grep -qx "3 rows not read: coordinates out of range or not numbers" feed-prefix.out || fail "feed-prefix: rows not counted"
# Entities of another program's KML are names, and survive a save.
printf '<kml><Document><Folder><name>R &amp; D &lt;1&gt;</name><Placemark><Point><coordinates>1,2</coordinates></Point></Placemark></Folder></Document></kml>\n' >entities.kml
check entities 0 "" -- --open entities.kml --save-data entities.xml
grep -q "<name>R &amp; D &lt;1&gt;</name>" entities.xml || fail "entities: name not kept"
xmllint --noout entities.xml || fail "entities: xmllint rejects the save"
# Partial eliminations read with partial removal off are said, not dropped
# without a word.
printf '<NefResults><Reconstruction><treeID>0</treeID><PartialElimination><nodeID>2</nodeID></PartialElimination></Reconstruction></NefResults>\n' >partial.nfr
check partial 0 "" -- --open "$trees" --create-grid --open-results partial.nfr
grep -q "^1 partial eliminations left out: partial removal is off" partial.out || fail "partial: not said"

# A log that cannot be written (a full disk) is no success.
for action in --list-formats --help --version; do
  "$batch" --seed 1 $action >/dev/full 2>full.err
  got=$?
  [ "$got" = 1 ] || fail "$action to a full disk: exit status $got, expected 1"
  grep -qx "nef-batch: standard output: .*" full.err || fail "$action to a full disk: no message"
done

for name in huge-size feed-garbage feed-missing map-bad-number coordinates coordinates-back feed-prefix entities \
  partial full; do
  grep -q "runtime error\|Sanitizer" "$name.err" && fail "$name: sanitizer report"
done

finish hostile.sh
