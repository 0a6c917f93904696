#!/bin/sh
# nef-batch grid actions: the create-grid log with its per-tree lines, the
# parameter page's checks on the cost settings, and refused grid settings.
# Usage: grid.sh NEF_BATCH TESTS_DATA_DIR ARTEFACT_DIR
set -u
BATCH=$1
DATA=$2/grid
OUT=$3/batch-grid
mkdir -p "$OUT"
. "$(dirname "$0")/lib/harness.sh"

# expect NAME STATUS EXPECTED-STDOUT-FILE ARGS...: runs nef-batch with ARGS and
# compares its exit status and standard output.
expect() {
  name=$1 status=$2 expected=$3
  shift 3
  "$BATCH" --seed 1 "$@" >"$OUT/$name.out" 2>"$OUT/$name.err"
  got=$?
  [ "$got" -eq "$status" ] || fail "$name: exit status $got, expected $status ($(cat "$OUT/$name.err"))"
  if [ -n "$expected" ]; then
    printf '%s' "$expected" >"$OUT/$name.expected"
    same "$name: output" "$OUT/$name.expected" "$OUT/$name.out"
  fi
}

READ='

File '"$DATA"'/sisters.xml read

6 new terminals added (6 with records)
6 new records added'

GRID='


Grid created, 1.0000 size, 0 maximum fill
VonNeumann neighborhood (fill with Manhattan distance)
Original records: 6
Effective cells: 5
Terms with records: 6 of 6'

# (c,d) share their square: one node that is no vicariance.
expect plain 0 "$READ

Partial elimination set to 1.0000
Distribution elimination set to 1.0000
Overlap set to 0.0000$GRID
Tree 0 (pairs): OR cost 1.0000, disjunct sister pairs 2, nodes with removal 0
Tree 1 (dated): OR cost 0.0000, disjunct sister pairs 1, nodes with removal 0
" --open "$DATA/sisters.xml" --grid-size 1 --fill 0 --create-grid

# A removal cost below 1 is taken as 0, an overlap of 100 or more is refused.
expect page 0 "$READ

Partial elimination set to 0.5000
Cost of distribution removal below 1 is taken as 0: removals are free
Distribution elimination set to 0.0000
Max overlap (percent): \"100\" is not a number from 0 to below 100; 0.0000 kept
Overlap set to 0.0000
Using fractional cost for overlap
Using partial removal$GRID
Tree 0 (pairs): OR cost 1.0000, disjunct sister pairs 2, nodes with removal 0
Tree 1 (dated): OR cost 0.0000, disjunct sister pairs 1, nodes with removal 0
" --open "$DATA/sisters.xml" --grid-size 1 --fill 0 --removal-cost 0.5 --max-overlap 100 \
  --partial-cost 0.5 --partial-removal --fractional-cost --create-grid

expect overlap 0 "" --open "$DATA/sisters.xml" --grid-size 1 --fill 0 --max-overlap 99.5 \
  --fractional-cost --create-grid
grep -q "^Overlap set to 99.5000$" "$OUT/overlap.out" || fail "overlap: report"
# (c,d) overlap entirely, beyond any limit below 100.
grep -q "^Tree 0 (pairs): OR cost 1.0000, disjunct sister pairs 2, nodes with removal 0$" "$OUT/overlap.out" ||
  fail "overlap: (c,d) stays no vicariance"

# The dated tree's node is 7 older than its terminals: beyond a lag of 5 it
# pays the lag cost; a maximum time of 6 leaves it no vicariance. The lag
# cost of 1 is refused (not below the non-vicariance cost).
expect time 0 "" --open "$DATA/sisters.xml" --grid-size 1 --fill 0 --use-time --max-time-lag 5 \
  --lag-cost 1 --lag-cost 0.25 --create-grid
grep -q "^Tree 1 (dated): OR cost 0.2500, disjunct sister pairs 1, nodes with removal 0$" "$OUT/time.out" ||
  fail "time: lag cost"
grep -q "^Maximum time set to 7$" "$OUT/time.out" || fail "time: maximum time from the ages"
expect timefraction 0 "" --open "$DATA/sisters.xml" --grid-size 1 --fill 0 --use-time --max-time-lag 5 \
  --lag-cost 0.25 --fractional-time-cost --create-grid
grep -q "^Tree 1 (dated): OR cost 0.7500, disjunct sister pairs 1, nodes with removal 0$" "$OUT/timefraction.out" ||
  fail "timefraction: 2/2 of (1 - 0.25)"
# A lag above the maximum time is refused; lowering the maximum below the
# lag pulls the lag down.
expect lag 0 "" --open "$DATA/sisters.xml" --use-time --max-time-lag 9 --create-grid --max-time 3
grep -q "^Time lag set to 0$" "$OUT/lag.out" || fail "lag: refused above the maximum time"
grep -q "^Maximum time set to 3$" "$OUT/lag.out" || fail "lag: new maximum"
expect lagdown 0 "" --open "$DATA/sisters.xml" --use-time --max-time-lag 6 --create-grid --max-time 4
[ "$(grep -c "^Time lag set to" "$OUT/lagdown.out")" -eq 2 ] || fail "lagdown: two reports"
tail -n 1 "$OUT/lagdown.out" | grep -q "^Time lag set to 4" || fail "lagdown: lag pulled down to 4"

# Settings are checked when they are used: --use-time given before the data
# waits for its ages; data without ages refuse it at the grid.
expect timefirst 0 "" --use-time --max-time-lag 5 --lag-cost 0.25 --open "$DATA/sisters.xml" --grid-size 1 \
  --fill 0 --create-grid
grep -q "^Tree 1 (dated): OR cost 0.2500, disjunct sister pairs 1, nodes with removal 0$" "$OUT/timefirst.out" ||
  fail "timefirst: the lag cost of the ages read after"
printf '<Nef><Tree><Node><Node><name>a</name></Node><Node><name>b</name></Node></Node></Tree></Nef>\n' >"$OUT/ageless.xml"
expect timeless 1 "" --use-time --open "$OUT/ageless.xml" --create-grid
grep -qx "nef-batch: --use-time: no node ages: the maximum time is 0" "$OUT/timeless.err" || fail "timeless: message"
# Blanks around a number are taken alike on both sides, in every option.
for seed in " 5" "5 " " 5 "; do
  "$BATCH" --seed "$seed" --version >/dev/null 2>"$OUT/seed.err" || fail "seed '$seed': refused ($(cat "$OUT/seed.err"))"
done

# With a grid, an unchanged setting logs nothing; a changed one logs the report.
expect unchanged 0 "" --open "$DATA/sisters.xml" --create-grid --removal-cost 1
tail -n 1 "$OUT/unchanged.out" | grep -q "^Tree 1 (dated)" || fail "unchanged: logged"
expect changed 0 "" --open "$DATA/sisters.xml" --create-grid --removal-cost 2
tail -n 2 "$OUT/changed.out" | grep -q "^Distribution elimination set to 2.0000" || fail "changed: report"

# Moore fill of 1 around each record.
expect moore 0 "" --open "$DATA/sisters.xml" --grid-size 1 --fill 1 --moore --create-grid
grep -q "^Moore neighborhood (fill with Chebyshev distance)$" "$OUT/moore.out" || fail "moore: report"
grep -q "^Effective cells: 20$" "$OUT/moore.out" || fail "moore: cells"

# Refusals.
expect nodata 1 "" --create-grid
expect badsize 1 "" --grid-size 0
expect badsize2 1 "" --grid-size x
expect badfill 1 "" --fill -1
expect badcost 1 "" --removal-cost abc
# Data without node ages have a maximum time of 0: time cannot be used.
expect notime 1 "" --open "$OUT/ageless.xml" --use-time
grep -q "^nef-batch: --use-time: " "$OUT/notime.err" || fail "notime: message"
expect again 1 "" --open "$DATA/sisters.xml" --create-grid --create-grid
expect sizelate 1 "" --open "$DATA/sisters.xml" --create-grid --grid-size 1
grep -q "^nef-batch: --grid-size: a grid exists" "$OUT/sizelate.err" || fail "sizelate: message"

# Numbers are read whole: text left after one names the option and the value.
for case in "grid-size|1,5|not a size above 0" "fill|1e9|not a fill of 0 or more" \
  "fill|2x|not a fill of 0 or more" "removal-cost|1.5x|not a number" "max-overlap|5%|not a number" \
  "max-time|3.5|not a whole number" "max-time-lag|99999999999|not a whole number"; do
  option=${case%%|*}
  rest=${case#*|}
  value=${rest%%|*}
  expect "strict-$option" 1 "" --"$option" "$value"
  grep -qxF "nef-batch: --$option: ${rest#*|}: $value" "$OUT/strict-$option.err" ||
    fail "strict $option $value: $(cat "$OUT/strict-$option.err")"
done
# What the entries read in full stays accepted, an exponent included.
expect exponent 0 "" --open "$DATA/sisters.xml" --grid-size 0.5e1 --fill " 0 " --create-grid
grep -q "^Grid created, 5.0000 size, 0 maximum fill$" "$OUT/exponent.out" || fail "exponent: grid size"

# The desktop disables "_Open..." while a grid exists: records read onto the
# grid would get no cell. nef-batch refuses, names the file, and stops.
expect openlate 1 "" --open "$DATA/sisters.xml" --create-grid --open "$DATA/sisters.xml" --search iterations=1
grep -qxF "nef-batch: --open: a grid exists: open every data file before --create-grid ($DATA/sisters.xml not read)" \
  "$OUT/openlate.err" || fail "openlate: message $(cat "$OUT/openlate.err")"
[ "$(grep -c ' read$' "$OUT/openlate.out")" = 1 ] || fail "openlate: the second file was read"
grep -q "Searching" "$OUT/openlate.out" && fail "openlate: the run went on"

finish grid.sh
