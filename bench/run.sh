#!/bin/sh
# Runs every benchmark of a build: sh bench/run.sh BUILD_DIR
#
# The data sets are made once by nef-gen into BUILD_DIR/bench-data (again
# when nef-gen is newer than a file), then every bench_* program is run with
# their paths in the environment:
#   NEF_BENCH_DATA_DIR            the folder of the data sets
#   NEF_BENCH_READ_FILE           balanced tree, 10,000 terminals x 100 records
#   NEF_BENCH_BALANCED_1000       balanced tree, 1,000 terminals x 20 records
#   NEF_BENCH_BALANCED_10000      balanced tree, 10,000 terminals x 20 records
#   NEF_BENCH_CATERPILLAR_1000    caterpillar, 1,000 terminals x 20 records
#   NEF_BENCH_CATERPILLAR_10000   caterpillar, 10,000 terminals x 20 records
#   NEF_BENCH_RANDOM_200          random (Yule) tree, 200 terminals x 20 records
#   NEF_BENCH_RANDOM_2000         random (Yule) tree, 2,000 terminals x 20 records
#   NEF_BENCH_ITERATION_FILES     balanced and random trees of 500 to 8,000
#                                 terminals x 20 records, by size
# A program linked with GTK gets a virtual display (xvfb-run) when there is
# no display.
set -u

if [ $# -lt 1 ]; then
  echo "usage: sh bench/run.sh BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
gen="$build/tools/nef-gen"
if [ ! -x "$gen" ]; then
  echo "run.sh: $gen not found; build with -DNEF_BENCH=ON first" >&2
  exit 2
fi

data="$build/bench-data"
mkdir -p "$data" || exit 1

# make_data NAME SHAPE TERMINALS RECORDS
make_data() {
  file="$data/$1"
  how="kept"
  if [ ! -s "$file" ] || [ "$gen" -nt "$file" ]; then
    start=$(date +%s.%N)
    "$gen" --shape "$2" --terminals "$3" --records "$4" --seed 1 --output "$file.tmp" &&
      mv "$file.tmp" "$file" || { echo "run.sh: nef-gen failed for $1" >&2; exit 1; }
    end=$(date +%s.%N)
    how=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "generated in %.2f s", b - a }')
  fi
  awk -v n="$1" -v s="$(wc -c < "$file")" -v h="$how" 'BEGIN { printf "%-26s %6.1f MB (%s)\n", n, s / 1e6, h }'
}

echo "== Data sets in $data"
make_data balanced-10000x100.xml balanced 10000 100
make_data balanced-1000x20.xml balanced 1000 20
make_data balanced-10000x20.xml balanced 10000 20
make_data caterpillar-1000x20.xml caterpillar 1000 20
make_data caterpillar-10000x20.xml caterpillar 10000 20
make_data random-200x20.xml random 200 20
make_data random-2000x20.xml random 2000 20
iteration_files=""
for n in 500 1000 2000 4000 8000; do
  for shape in balanced random; do
    [ -s "$data/$shape-${n}x20.xml" ] || make_data "$shape-${n}x20.xml" "$shape" "$n" 20
    iteration_files="$iteration_files $data/$shape-${n}x20.xml"
  done
done

export NEF_BENCH_DATA_DIR="$data"
export NEF_BENCH_READ_FILE="$data/balanced-10000x100.xml"
export NEF_BENCH_BALANCED_1000="$data/balanced-1000x20.xml"
export NEF_BENCH_BALANCED_10000="$data/balanced-10000x20.xml"
export NEF_BENCH_CATERPILLAR_1000="$data/caterpillar-1000x20.xml"
export NEF_BENCH_CATERPILLAR_10000="$data/caterpillar-10000x20.xml"
export NEF_BENCH_RANDOM_200="$data/random-200x20.xml"
export NEF_BENCH_RANDOM_2000="$data/random-2000x20.xml"
export NEF_BENCH_ITERATION_FILES="$iteration_files"

echo "== Machine: $(uname -srm), $(nproc) processors, $(date -u '+%Y-%m-%d %H:%M UTC')"
status=0
found=0
for program in "$build"/bench/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] || continue
  found=1
  echo
  echo "== $(basename "$program")"
  wrap=""
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1 &&
    ldd "$program" 2>/dev/null | grep -q libgtk-x11; then
    wrap="xvfb-run -a"
  fi
  if ! $wrap "$program"; then
    echo "run.sh: $(basename "$program") failed" >&2
    status=1
  fi
done
if [ "$found" = 0 ]; then
  echo "run.sh: no benchmark programs in $build/bench" >&2
  exit 1
fi
exit $status
