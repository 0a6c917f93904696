#!/bin/sh
# A dated Newick tree fed with a presence-absence site table gives the same
# terminals, records, ages and search as the same data saved in NEF's own
# format and opened again.
# Usage: sh trees.sh NEF_BATCH_BINARY TESTS_DATA_DIR ARTEFACT_DIR
set -u
batch="$1"
work="$3/trees"
rm -rf "$work" && mkdir -p "$work" || exit 1
. "$(dirname "$0")/lib/harness.sh"
cd "$work" || exit 1

printf '((((Aus_a:1.2,Aus_b:1.2):0.8,Aus_c:2.0):1.5,(Bus_d:2.5,(Bus_e:1.0,Bus_f:1.0):1.5):1.0):2.0,Cus_g:5.5);\n' \
  > tree.nwk
# R's write.csv: row names under an empty header; three clusters of sites.
{
  echo '"","lon","lat","Aus a","Aus_b","Aus_c","Bus_d","Bus_e","Bus_f","Cus_g"'
  row=1
  for lon in -70.5 -69.5 -68.5 -60.5 -59.5 -50.5 -49.5; do
    for lat in -30.5 -29.5 -20.5 -19.5; do
      case $lon in
        -7*) a=1 b=0 ;; -6*) a=0 b=1 ;; *) a=1 b=1 ;;
      esac
      case $lat in -3*) c=1 d=0 ;; *) c=0 d=1 ;; esac
      echo "\"$row\",$lon,$lat,$a,$b,$c,$d,$((1 - a)),$((1 - b)),1"
      row=$((row + 1))
    done
  done
} > sites.csv

$batch --open tree.nwk --feed sites.csv --save-data own.xml --seed 7 --create-grid \
  --search iterations=20 > fed.txt 2> fed.err || fail "the Newick run failed"
$batch --open own.xml --seed 7 --create-grid --search iterations=20 > own.txt 2> own.err ||
  fail "the run over the saved data failed"
[ -s fed.err ] && fail "the Newick run wrote to stderr: $(cat fed.err)"
[ -s own.err ] && fail "the saved run wrote to stderr: $(cat own.err)"
grep -qx 'Ages of tree 0 (Newick tree 1) from its branch lengths: 1 age unit = 0.001 branch-length units' fed.txt ||
  fail "no ages reported"
grep -qx 'Read as a presence-absence table: sites at "lon" (longitude) and "lat" (latitude), 7 species columns' \
  fed.txt || fail "not read as a site table"
grep -q '<age>5500</age>' own.xml || fail "the root's age is not 5500"
records=$(grep -c '<SpecimenInfo>' own.xml)
[ "$records" = 112 ] || fail "records saved: got $records, expected 112"
# From the grid on, both runs report the same, but for the time taken.
sed -n '/^Random seed/,$p' fed.txt | grep -v '^Time used' > fed.cut
sed -n '/^Random seed/,$p' own.txt | grep -v '^Time used' > own.cut
[ -s fed.cut ] || fail "no search report"
same "search over the fed Newick tree" own.cut fed.cut
grep -q '^Best score: ' fed.cut || fail "no best score"
finish trees
