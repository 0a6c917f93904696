#!/bin/sh
# Whole nef-batch runs on the example data and on generated data with fixed
# seeds print exactly what they printed before, but for the time a search
# took: tests/data/batch/golden holds the cases and their outputs.
# Usage: sh golden.sh NEF_BATCH TESTS_DATA_DIR ARTEFACT_DIR [--update]
set -u
batch=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") || exit 1
golden=$(cd "$2/batch/golden" && pwd) || exit 1
mkdir -p "$3" && out=$(cd "$3" && pwd)/batch-golden || exit 1
rm -rf "$out" && mkdir -p "$out" || exit 1
. "$(dirname "$0")/lib/harness.sh"
# Paths in the cases are relative to the source root, so the outputs name
# the same files wherever the tree is checked out.
cd "$2/../.." || exit 1

grep -v '^#' "$golden/cases" | while read -r name status args; do
  # shellcheck disable=SC2086
  "$batch" $args > "$out/$name.raw" 2> "$out/$name.err"
  got=$?
  sed 's/^Time used on search: [0-9]*h:[0-9]*m:[0-9]*s$/Time used on search: TIME/' "$out/$name.raw" > "$out/$name.out"
  if [ "${4:-}" = --update ]; then
    cp "$out/$name.out" "$golden/$name.out"
  fi
  [ "$got" = "$status" ] || fail "$name: exit status $got, expected $status ($(head -c 300 "$out/$name.err"))"
  [ "$status" = 0 ] && [ -s "$out/$name.err" ] && fail "$name: wrote to stderr: $(head -c 300 "$out/$name.err")"
  same "$name: stdout" "$golden/$name.out" "$out/$name.out"
  # The pipe runs this loop in a subshell: the count leaves through a file.
  echo "$failures" > "$out/failures"
done
failures=$(cat "$out/failures" 2> /dev/null || echo 1)
finish golden.sh
