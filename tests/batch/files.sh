#!/bin/sh
# nef-batch file actions: feeding records, saving data and results, a search
# split over processes and joined again, vector maps, and the errors.
# Usage: sh files.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
batch="$1"
data="$2"
work="$3/files"
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/lib/harness.sh"
# The feed writes its side files into the working directory.
cd "$work" || exit 1

# contains NAME FILE TEXT: the file holds the text as one line.
contains() {
  grep -qxF -- "$3" "$2" || fail "$1: no line '$3' in $2"
}

# Feeding: the command's log, and the unmatched record kept aside.
target="$data/files/feed-target.xml"
table="$data/files/valid-own-table.txt"
$batch --seed 1 --open "$target" --feed "$table" --save-data fed.xml > feed.txt 2> feed.err ||
  fail "feed failed"
contains feed feed.txt "2 new records added (1 new terms with data)"
[ -s feed.err ] && fail "feed wrote to stderr"
grep -q "<name>Delta</name>" unmatch.xml || fail "feed: Delta not in unmatch.xml"
# Renamed, the record kept aside feeds the terminal it names.
sed 's/Delta/Gamma/g' unfeed.xml > fixed.xml
rm -f unfeed.xml unmatch.xml
$batch --seed 1 --open fed.xml --feed fixed.xml > refeed.txt 2>&1 || fail "feeding the renamed file failed"
contains refeed refeed.txt "1 new records added (0 new terms with data)"
[ -e unfeed.xml ] && fail "refeed: every name matched, yet unfeed.xml was written"
$batch --open "$target" --create-grid --feed "$table" > late.txt 2> late.err && fail "feed after a grid ran"
same "feed after a grid" late.err /dev/stdin <<TEXT
nef-batch: --feed: records cannot be added once a grid exists
TEXT

# Today's GBIF download and a Latin-1 table: every record fed, and the data
# saved afterwards are UTF-8 that xmllint takes.
for peer in gbif_dwca_spheniscus_occurrence.txt derived_spheniscus_portal_latin1.txt; do
  $batch --seed 1 --open "$target" --feed "$data/peer/$peer" --save-data "$peer.xml" > "$peer.log" 2>&1 ||
    fail "feeding $peer failed"
  contains "$peer" "$peer.log" "120 new records added (1 new terms with data)"
  xmllint --noout "$peer.xml" || fail "xmllint rejects the data fed from $peer"
done
grep -q "<collection>Galápagos</collection>" derived_spheniscus_portal_latin1.txt.xml ||
  fail "the Latin-1 table's Galápagos is not saved as UTF-8"

# A native file saved, read and saved again has the same bytes.
$batch --seed 1 --open "$data/analysis/valid-two-trees.xml" --save-data a.xml > /dev/null 2>&1 || fail "save a"
$batch --seed 1 --open a.xml --save-data b.xml --save-data-with-records c.xml > /dev/null 2>&1 || fail "save b"
same "native round trip" a.xml b.xml
xmllint --noout a.xml c.xml || fail "xmllint rejects the saved data"

# A search split over two processes, each with its own seed and results file,
# then joined and refined: nothing stored twice.
trees="$data/analysis/valid-two-trees.xml"
grid="--open $trees --create-grid"
for seed in 1 2; do
  $batch --seed $seed $grid --search iterations=20,keep-all --save-results part$seed.nfr > part$seed.txt 2>&1 ||
    fail "search with seed $seed failed"
done
# The seed a results file records is the one its search logged and ran from.
runSeed() { sed -n 's/^Random seed: \([0-9]*\)$/\1/p' "$1" | tail -n 1; }
grep -q "<seed>$(runSeed part1.txt)</seed>" part1.nfr || fail "part1.nfr does not say its seed"
$batch --seed 3 $grid --open-results part1.nfr --open-results part2.nfr --refine --save-results joined.nfr \
  > joined.txt 2> joined.err || fail "joining failed"
[ -s joined.err ] && fail "joining wrote to stderr"
contains joined joined.txt "Saved from:"
contains joined joined.txt "	seed: $(runSeed part2.txt)"
# Each reconstruction stored once: read alone, the joined file leaves none
# out and gives them all; read twice, the second read leaves all out.
stored=$(grep -c "<Reconstruction>" joined.nfr)
$batch --seed 3 $grid --open-results joined.nfr --save-results again.nfr > again.txt 2>&1 ||
  fail "reading the joined results failed"
grep -q "left out" again.txt && fail "the joined results hold a reconstruction twice"
read=$(sed -n 's/^\([0-9]*\) reconstructions for tree [01]$/\1/p' again.txt | awk '{ s += $1 } END { print s }')
[ "$read" = "$stored" ] || fail "joined: $read reconstructions read of $stored"
$batch --seed 3 $grid --open-results joined.nfr --open-results joined.nfr > twice.txt 2>&1 ||
  fail "reading the joined results twice failed"
contains twice twice.txt "$stored reconstructions left out: already stored"
# Read and saved again in a new process: the same bytes, provenance included.
same "results round trip" joined.nfr again.nfr

# Results over data whose node ids were made up on reading.
$batch --seed 1 --open "$data/peer/biopython_distribution.xml" --create-grid --search iterations=5 \
  --save-results phylo.nfr > phylo.txt 2>&1 || fail "phyloXML search failed"
grep -q "^A new read of that file gives other ids" phylo.txt || fail "no warning about made-up ids"

# Results need a grid.
$batch --open "$trees" --open-results part1.nfr > nogrid.txt 2> nogrid.err && fail "results without a grid"
same "results without a grid" nogrid.err /dev/stdin <<TEXT
nef-batch: --open-results: results are read over a grid (--create-grid first)
TEXT

# Vector maps.
map="$data/files/valid-two-lines.map"
$batch --seed 1 --open-map "$map" > map.txt 2>&1 || fail "map failed"
printf '\n\nMap file %s read\n2 lines with 4 points added\n' "$map" > map.expected
same "map" map.expected map.txt
$batch --seed 1 --open-map "$table" > notmap.txt 2> notmap.err && fail "a table read as a map"
same "not a map" notmap.err /dev/stdin <<TEXT
File $table is neither a KML file nor a vNDM map file
nef-batch: --open-map: $table was not read as a map
TEXT

finish files.sh
