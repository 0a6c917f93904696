# Sourced by the cluster tests: the README's recipe taken from the README
# itself, so the test runs what users paste, and the checks of its outcome.
# Needs: NEF_BATCH, README, WORK (an emptied folder), DATA (a native data file).
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# readme_block FIRST_LINE_PATTERN [HOLDS_PATTERN]: the indented code block of
# the README whose first line matches the first pattern and which holds the
# second, without its four-blank indent.
readme_block() {
  awk -v first="$1" -v holds="${2:-}" '
    /^    / { line = substr($0, 5); if (block == "") head = line; block = block line "\n"; next }
    { if (block != "" && head ~ first && block ~ holds) { printf "%s", block; exit } block = "" }
  ' "$README"
}

# A folder on PATH whose nef-batch is the one under test.
put_on_path() {
  mkdir -p "$WORK/bin"
  ln -sf "$NEF_BATCH" "$WORK/bin/nef-batch"
  PATH="$WORK/bin:$PATH"
  export PATH
}

# best_scores LOG: "tree score" lines, one per tree, from a search's or join's log.
best_scores() {
  awk '/^Tree [0-9]+ \(/ { tree = $2 } /^Best score:/ { print tree, $3 }' "$1"
}

# reconstructions FILE: each reconstruction of a results file on one line,
# its node lists in a fixed order, so equal reconstructions give equal lines.
reconstructions() {
  python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
for rec in root.findall("Reconstruction"):
    tree = rec.findtext("treeID").strip()
    kinds = []
    for kind in sorted({child.tag for child in rec if child.tag != "treeID"}):
        ids = sorted(int(e.findtext("nodeID")) for e in rec.findall(kind))
        kinds.append(kind + ":" + ",".join(map(str, ids)))
    print(tree, " ".join(kinds))
PY
}

# check_join TASKS JOIN_LOG RUN_LOG_PATTERN: the checks every way of running
# the recipe must pass, over run-1.nfr .. run-TASKS.nfr and joined.nfr in WORK.
check_join() {
  tasks=$1 joinlog=$2 logpattern=$3
  i=1
  : > "$WORK/task-best.txt"
  while [ $i -le "$tasks" ]; do
    f="$WORK/run-$i.nfr"
    log=$(printf "$logpattern" $i)
    if [ ! -s "$f" ]; then fail "task $i saved no $f"; i=$((i + 1)); continue; fi
    # The seed the search logged is the one its file records.
    logged=$(sed -n 's/^Random seed: //p' "$log" | tail -1)
    saved=$(sed -n 's/.*<seed>\(.*\)<\/seed>.*/\1/p' "$f")
    [ -n "$logged" ] && [ "$logged" = "$saved" ] || fail "task $i: log seed '$logged', file seed '$saved'"
    best_scores "$log" >> "$WORK/task-best.txt"
    i=$((i + 1))
  done
  grep -q "^$tasks results files read, [0-9]* reconstructions left out: already stored" "$joinlog" ||
    fail "the join did not say it read $tasks files and what it left out"
  best_scores "$joinlog" > "$WORK/join-best.txt"
  [ -s "$WORK/join-best.txt" ] || fail "the join logged no best score"
  while read -r tree score; do
    taskbest=$(awk -v t="$tree" '$1 == t { print $2 }' "$WORK/task-best.txt" | sort -g | head -1)
    python3 -c "import sys; sys.exit(0 if float('$score') <= float('$taskbest') else 1)" ||
      fail "tree $tree: join best $score above the best task's $taskbest"
  done < "$WORK/join-best.txt"
  reconstructions "$WORK/joined.nfr" > "$WORK/joined.txt" || fail "joined.nfr is not a results file"
  [ -s "$WORK/joined.txt" ] || fail "joined.nfr holds no reconstruction"
  dups=$(sort "$WORK/joined.txt" | uniq -d | wc -l)
  [ "$dups" -eq 0 ] || fail "joined.nfr holds $dups reconstructions more than once"
}

# same_as_one_process JOIN_COMMAND_FILE JOIN_LOG: the join's command run again
# here, from the seed the join logged, saves the same file.
same_as_one_process() {
  seed=$(sed -n '1s/^Random seed: //p' "$2")
  [ -n "$seed" ] || { fail "the join logged no seed"; return; }
  mkdir -p "$WORK/again"
  cp "$WORK"/run-*.nfr "$WORK/data.xml" "$WORK/again/"
  [ -f "$WORK/runs.txt" ] && cp "$WORK/runs.txt" "$WORK/again/"
  # The recipe's own command, with the seed put first.
  (cd "$WORK/again" && sed "s/^nef-batch /nef-batch --seed $seed /" "$1" > join-again.sh &&
    sh join-again.sh > join-again.log 2>&1) || fail "the join run again failed"
  cmp -s "$WORK/joined.nfr" "$WORK/again/joined.nfr" ||
    fail "one process reading the files saved another joined.nfr"
}
