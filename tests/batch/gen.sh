#!/bin/sh
# nef-gen writes well-formed native data files with the asked counts, in the
# layout NEF writes, the same for the same seed, with sister groups apart.
# Usage: sh gen.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
batch="$1"
gen="$(dirname "$1")/nef-gen"
work="$3/gen"
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/lib/harness.sh"

# expect NAME ACTUAL EXPECTED
expect() {
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

xpath() {
  xmllint --xpath "$2" "$1" 2>/dev/null
}

# Counts and structure for every shape: 2 trees of 9 terminals, 3 records each.
for shape in balanced caterpillar random; do
  file="$work/$shape.xml"
  "$gen" --shape "$shape" --terminals 9 --records 3 --trees 2 --seed 7 --output "$file" ||
    { fail "$shape: nef-gen failed"; continue; }
  xmllint --noout "$file" || { fail "$shape: not well-formed"; continue; }
  expect "$shape trees" "$(xpath "$file" 'count(/Nef/Tree)')" 2
  expect "$shape nodes" "$(xpath "$file" 'count(//Node)')" 34
  expect "$shape terminals" "$(xpath "$file" 'count(//Node[not(Node)])')" 18
  expect "$shape named terminals" "$(xpath "$file" 'count(//Node[not(Node)]/name)')" 18
  expect "$shape non-binary nodes" "$(xpath "$file" 'count(//Node[Node][count(Node) != 2])')" 0
  expect "$shape records" "$(xpath "$file" 'count(//SpecimenInfo)')" 54
  expect "$shape terminals without 3 records" \
    "$(xpath "$file" 'count(//Node[not(Node)][count(SpecimenInfo) != 3])')" 0
  expect "$shape records on internal nodes" "$(xpath "$file" 'count(//Node[Node]/SpecimenInfo)')" 0
  expect "$shape ids of tree 2" "$(xpath "$file" 'count(/Nef/Tree[2]//Node[@id >= 1 and @id <= 17])')" 17
  bad=$(sed -n 's:.*<coordinates>\(.*\)</coordinates>.*:\1:p' "$file" |
    awk -F, '!($1 >= -180 && $1 <= 180 && $2 >= -90 && $2 <= 90 && NF == 2) { n++ } END { print n + 0 }')
  expect "$shape coordinates out of range" "$bad" 0
done
# NEF reads every one of them whole, records with their fields included.
"$gen" --shape random --terminals 9 --records 3 --trees 2 --ages --fields --output "$work/fields.xml"
for name in balanced caterpillar random fields; do
  file="$work/$name.xml"
  expect "$name read by nef-batch" "$("$batch" --seed 1 --open "$file")" "$(printf '\n\nFile %s read\n\n18 new terminals added (18 with records)\n54 new records added' "$file")"
done

# Depth: a caterpillar of 9 nests 8 levels below the root, a balanced tree 4.
expect "caterpillar depth" "$(xpath "$work/caterpillar.xml" 'count(/Nef/Tree[1]//Node[count(ancestor::Node) = 8])')" 2
expect "balanced depth" "$(xpath "$work/balanced.xml" 'count(//Node[count(ancestor::Node) > 4])')" 0

# The layout NEF's own writer produces, with the numbers masked.
"$gen" --terminals 2 --records 1 --ages --fields --output "$work/layout.xml" || fail "layout: nef-gen failed"
sed 's/[-0-9][0-9]*\.[0-9]\{6\},[-0-9][0-9]*\.[0-9]\{6\}/LON,LAT/' "$work/layout.xml" > "$work/layout.masked"
printf '%s' '<?xml version="1.0" encoding="UTF-8"?>

<Nef>
<Tree>
	<name>balanced tree 1</name>
	<Node id="1">
		<age>2</age>
	<Node id="2">
		<name>T1_1</name>
		<SpecimenInfo>
			<name>T1_1</name>
			<collection>NEF-GEN</collection>
			<catalogCode>T1_1-1</catalogCode>
			<collectionDate>2001-05-17</collectionDate>
			<collector>nef-gen</collector>
			<Point>
				<coordinates>LON,LAT</coordinates>
			</Point>
		</SpecimenInfo>
	</Node>
	<Node id="3">
		<name>T1_2</name>
		<SpecimenInfo>
			<name>T1_2</name>
			<collection>NEF-GEN</collection>
			<catalogCode>T1_2-2</catalogCode>
			<collectionDate>2001-05-17</collectionDate>
			<collector>nef-gen</collector>
			<Point>
				<coordinates>LON,LAT</coordinates>
			</Point>
		</SpecimenInfo>
	</Node>
	</Node>
</Tree>

</Nef>
' > "$work/layout.expected"
same "layout (NEF's own)" "$work/layout.expected" "$work/layout.masked"

# One seed, one file; another seed, another file.
"$gen" --shape random --terminals 50 --records 5 --seed 3 --output "$work/a.xml"
"$gen" --shape random --terminals 50 --records 5 --seed 3 --output "$work/b.xml"
"$gen" --shape random --terminals 50 --records 5 --seed 4 --output "$work/c.xml"
cmp -s "$work/a.xml" "$work/b.xml" || fail "seed 3 gave two different files"
cmp -s "$work/a.xml" "$work/c.xml" && fail "seeds 3 and 4 gave the same file"

# Bad command lines fail with a message and write nothing.
for args in "--shape star" "--terminals 0" "--terminals x" "--records -1" \
  "--widespread 1.5" "--trees" "--colour red"; do
  # shellcheck disable=SC2086
  if "$gen" $args --output "$work/bad.xml" 2> "$work/bad.err"; then
    fail "nef-gen $args succeeded"
  fi
  [ -s "$work/bad.err" ] || fail "nef-gen $args said nothing"
  [ -e "$work/bad.xml" ] && fail "nef-gen $args wrote a file" && rm -f "$work/bad.xml"
done
"$gen" --terminals 4 2> /dev/null && fail "nef-gen without --output succeeded"

# Sister groups are disjunct on a 1-degree grid with every cell filled out to
# its four neighbours; widespread terminals break some pairs, so removals pay.
if command -v python3 > /dev/null 2>&1; then
  "$gen" --terminals 64 --records 10 --widespread 0 --output "$work/apart.xml"
  "$gen" --terminals 64 --records 10 --widespread 0.3 --output "$work/spread.xml"
  cat > "$work/disjunct.py" << 'EOF'
import math, sys
import xml.etree.ElementTree as ET

def cells(node):
    out = set()
    for c in node.iter('coordinates'):
        lon, lat = (float(v) for v in c.text.split(','))
        out.add((math.floor(lon + 180), math.floor(90 - lat)))
    return out

def filled(obs):
    return obs | {(x + dx, y + dy) for x, y in obs
                  for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))}

pairs = apart = 0
for node in ET.parse(sys.argv[1]).getroot().iter('Node'):
    kids = node.findall('Node')
    if kids:
        a, b = cells(kids[0]), cells(kids[1])
        pairs += 1
        apart += not (filled(a) & b) and not (filled(b) & a)
print(apart, pairs)
EOF
  expect "disjunct pairs without widespread terminals" "$(python3 "$work/disjunct.py" "$work/apart.xml")" "63 63"
  result=$(python3 "$work/disjunct.py" "$work/spread.xml")
  apart=${result% *}
  pairs=${result#* }
  [ "$apart" -lt "$pairs" ] || fail "widespread terminals left every pair disjunct ($result)"
  [ "$apart" -gt $((pairs / 2)) ] || fail "widespread terminals broke most pairs ($result)"
fi

finish gen.sh
