#!/bin/sh
# nef-batch saves under faults: a file that may not grow, a full disk, a
# closed standard output and exports over a very fine grid. Every save either
# leaves the complete new file or the old one byte for byte, never a part,
# and leaves no temporary behind.
# Usage: sh saves.sh NEF_BATCH TESTS_DATA_DIR ARTEFACT_DIR
set -u
batch=${1:?nef-batch}
data=${2:?data folder}
work=${3:?artefact folder}/batch-saves
gen="$(dirname "$batch")/nef-gen"
rm -rf "$work" && mkdir -p "$work/ref" || exit 1
. "$(dirname "$0")/lib/harness.sh"

"$gen" --terminals 200 --records 10 --seed 3 --output "$work/big.xml" || fail "nef-gen failed"
target="$data/files/feed-target.xml"
table="$data/files/valid-own-table.txt"

# Every writer family once, each save by a run of its own, into the current
# folder; the feed writes its side files (unfeed.xml, unmatch.xml) there.
# Fails when any run failed. The side files never replace earlier ones, so
# they are not among the files that are there before.
files="data.xml results.nfr k.kml n.nex t.tnt m.dat rt.txt ra.asc c.geojson s.svg"
side="unfeed.xml unmatch.xml"
save_all() {
  status=0
  for save in "--save-data data.xml" "--save-results results.nfr" "--export kml:k" "--export nexus:n" \
    "--export tnt:t" "--export ndm:m" "--export richness-table:rt" "--export richness-asc:ra" \
    "--export cells-geojson:c" "--export svg:s"; do
    # shellcheck disable=SC2086
    "$batch" --seed 1 --open "$work/big.xml" --grid-size 5 --fill 0 --create-grid --search iterations=2 \
      $save || status=1
  done
  "$batch" --seed 1 --open "$target" --feed "$table" || status=1
  return $status
}

# old_files DIR: each file of the list holds a short text of its own.
old_files() {
  for f in $files; do printf 'old %s\n' "$f" >"$1/$f"; done
}

# whole_or_old NAME DIR: each file is the new one or the old one, whole; each
# side file the new one or none.
whole_or_old() {
  for f in $files; do
    cmp -s "$work/ref/$f" "$2/$f" && continue
    printf 'old %s\n' "$f" | cmp -s - "$2/$f" || fail "$1: $f is neither the old nor the new file"
  done
  for f in $side; do
    [ ! -e "$2/$f" ] || cmp -s "$work/ref/$f" "$2/$f" || fail "$1: $f is not the whole side file"
  done
  left=$(ls -A "$2" | grep '^\.')
  [ -z "$left" ] || fail "$1: temporaries left: $left"
}

(cd "$work/ref" && save_all >save.out 2>save.err) || fail "reference saves failed: $(cat "$work/ref/save.err")"
for f in $files $side; do [ -s "$work/ref/$f" ] || fail "reference: no $f"; done

# A process that may not grow a file past a few kilobytes: the large files
# fail half way, as on a full disk, and the small ones are saved.
mkdir -p "$work/limit" && old_files "$work/limit"
(
  cd "$work/limit" || exit 1
  trap '' XFSZ
  ulimit -f 16
  save_all >/dev/null 2>save.err
)
got=$?
[ "$got" = 1 ] || fail "file size limit: exit status $got, expected 1"
grep -qx "File too large" "$work/limit/save.err" || fail "file size limit: no reason given"
printf 'old data.xml\n' | cmp -s - "$work/limit/data.xml" || fail "file size limit: data.xml was replaced"
cmp -s "$work/ref/unmatch.xml" "$work/limit/unmatch.xml" || fail "file size limit: unmatch.xml not saved"
whole_or_old "file size limit" "$work/limit"

# A full disk: a small memory file system, filled to the last byte (root only).
full="$work/full"
mkdir -p "$full"
if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=64k tmpfs "$full" 2>/dev/null; then
  old_files "$full"
  cp "$full/data.xml" "$work/data.before"
  dd if=/dev/zero of="$full/filler" bs=1k 2>/dev/null
  (cd "$full" && save_all >"$work/full.out" 2>"$work/full.err")
  got=$?
  [ "$got" = 1 ] || fail "full disk: exit status $got, expected 1"
  grep -qx "No space left on device" "$work/full.err" || fail "full disk: no reason given"
  for f in $files; do
    printf 'old %s\n' "$f" | cmp -s - "$full/$f" || fail "full disk: $f was changed"
  done
  whole_or_old "full disk" "$full"
  umount "$full"
else
  echo "saves.sh: full disk skipped (needs root and tmpfs)"
fi

# A reader that closed the pipe before the first line: the run goes on, the
# results are saved, and the status and stderr say the log was lost.
mkdir -p "$work/pipe"
(
  cd "$work/pipe" || exit 1
  /usr/bin/python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
sys.exit(subprocess.run(sys.argv[1:], stdout=w).returncode % 256)' \
    "$batch" --seed 1 --open "$work/big.xml" --grid-size 5 --fill 0 --create-grid --search iterations=2 \
    --save-results results.nfr 2>pipe.err
)
got=$?
[ "$got" = 1 ] || fail "closed pipe: exit status $got, expected 1"
echo "nef-batch: standard output: Broken pipe" >"$work/pipe/pipe.err.expected"
same "closed pipe: stderr" "$work/pipe/pipe.err.expected" "$work/pipe/pipe.err"
same "closed pipe: results" "$work/ref/results.nfr" "$work/pipe/results.nfr"

# A fine grid over the whole world: three cells in use among 6.4 * 10^10
# squares. The tables of every square are refused before they start, with
# the size they would have; the others walk the cells in use only.
fine="$work/fine"
mkdir -p "$fine"
# Sizes are written as GLib writes them, a no-break space before the unit.
nbsp=$(printf '\302\240')
for format in richness-asc pd-asc richness-table pd-table; do
  case $format in
    *-asc) file=$format.asc size="385.6${nbsp}GB (385572456172 bytes)" ;;
    *) file=$format.txt size="128.5${nbsp}GB (128527918044 bytes)" ;;
  esac
  echo "old $format" >"$fine/$file"
  "$batch" --seed 1 --open "$data/batch/fine-grid.xml" --grid-size 0.001 --fill 0 --create-grid \
    --export "$format:$fine/$format" >/dev/null 2>"$fine/$format.err"
  got=$?
  [ "$got" = 1 ] || fail "fine grid $format: exit status $got, expected 1"
  printf '\nUnable to save %s\nThe file would take at least %s, more than the 1.0%sGB an export may take\n' \
    "$fine/$file" "$size" "$nbsp" >"$fine/$format.err.expected"
  same "fine grid $format: stderr" "$fine/$format.err.expected" "$fine/$format.err"
  echo "old $format" | cmp -s - "$fine/$file" || fail "fine grid $format: the old file was changed"
done
"$batch" --seed 1 --open "$data/batch/fine-grid.xml" --grid-size 0.001 --fill 0 --create-grid \
  --export "ndm:$fine/m" --export "cells-geojson:$fine/c" --export "richness-kml:$fine/r" \
  --export "pd-kml:$fine/p" >/dev/null 2>"$fine/sparse.err" || fail "fine grid: sparse exports failed"
[ "$(grep -c '^A[0-9]*-[0-9]*	' "$fine/m.dat")" = 3 ] || fail "fine grid: not 3 lines in the NDM matrix"
grep -qx 'A89250-179750	010' "$fine/m.dat" || fail "fine grid: the middle cell is not where it belongs"
[ "$(grep -c '"type": "Feature"' "$fine/c.geojson")" = 3 ] || fail "fine grid: not 3 GeoJSON cells"
for kml in r p; do
  [ "$(grep -c '<Placemark>' "$fine/$kml.kml")" = 3 ] || fail "fine grid: not 3 placemarks in $kml.kml"
done

for name in limit/save ../full pipe/pipe fine/sparse; do
  [ -f "$work/$name.err" ] && grep -q "runtime error\|Sanitizer" "$work/$name.err" && fail "$name: sanitizer report"
done

finish saves.sh
