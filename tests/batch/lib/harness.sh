# Sourced by the whole-tool scripts of tests/batch: failures are counted, each
# one said on stderr, and finish ends the script with the verdict.
failures=0

# fail TEXT
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# same NAME EXPECTED_FILE ACTUAL_FILE: the two files hold the same bytes.
same() {
  cmp -s "$2" "$3" || {
    fail "$1 differs:"
    diff "$2" "$3" >&2
  }
}

# search_start NAME NEF_BATCH_BINARY ARTEFACT_DIR: batch, gen and an emptied
# work folder ARTEFACT_DIR/NAME holding the two small trees the search
# comparisons run on, random.xml and balanced.xml.
search_start() {
  batch="$2"
  gen="$(dirname "$2")/nef-gen"
  work="$3/$1"
  rm -rf "$work" && mkdir -p "$work" || exit 1
  "$gen" --shape random --terminals 60 --records 4 --widespread 0.2 --ages --seed 5 \
    --output "$work/random.xml" || fail "nef-gen failed"
  "$gen" --shape balanced --terminals 48 --records 3 --widespread 0.3 --ages --seed 6 \
    --output "$work/balanced.xml" || fail "nef-gen failed"
}

# wait_for_progress FILE PID [PATTERN]: waits until FILE holds a line
# matching the extended PATTERN (by default any progress line), or until PID
# has ended, so that a signal sent next lands inside the search. It waits on
# what the run prints, not on a clock: ctest's timeout ends a run that hangs.
wait_for_progress() {
  while ! grep -Eq "${3:-^Progress}" "$1" && kill -0 "$2" 2> /dev/null; do
    sleep 0.1
  done
}

# finish SCRIPT_NAME
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$1: $failures failed" >&2
    exit 1
  fi
  echo "$1: all passed"
}
