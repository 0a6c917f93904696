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

# finish SCRIPT_NAME
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$1: $failures failed" >&2
    exit 1
  fi
  echo "$1: all passed"
}
