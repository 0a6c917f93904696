# The README's GNU parallel recipe as printed: sixteen searches side by side,
# then the join over their files.
# Usage: parallel.sh NEF_BATCH DATA_FILE README ARTEFACT_DIR
NEF_BATCH=$1 DATA=$2 README=$3
WORK="$4/cluster-parallel"
. "$(dirname "$0")/lib.sh"

command -v parallel > /dev/null || { echo "SKIP: GNU parallel is not installed"; exit 77; }
rm -rf "$WORK" && mkdir -p "$WORK" || exit 1
cp "$DATA" "$WORK/data.xml"
put_on_path
# parallel keeps its notes under HOME: keep them in the work folder.
HOME="$WORK/home"
export HOME
mkdir -p "$HOME/.parallel" && touch "$HOME/.parallel/will-cite"
cd "$WORK" || exit 1

readme_block '^parallel nef-batch' > recipe.sh
[ "$(wc -l < recipe.sh)" -ge 3 ] || { fail "the README's parallel recipe was not found"; exit 1; }
tasks=$(sed -n 's/.*::: \$(seq 1 \([0-9]*\)).*/\1/p' recipe.sh)
[ -n "$tasks" ] || { fail "the recipe names no number of runs"; exit 1; }
# Each run's log beside its file, for the checks; the recipe itself unchanged.
sed -i 's/^parallel nef-batch /parallel --results logs\/{} nef-batch /' recipe.sh
# The searches, then the join, each with its own log.
awk '/^nef-batch --open/ { exit } { print }' recipe.sh > searches.sh
awk '/^nef-batch --open/ { p = 1 } p' recipe.sh > join.sh
sh -e searches.sh > searches.log 2>&1 || fail "the searches failed: $(cat searches.log)"
sh -e join.sh > join.log 2> join.err || fail "the join failed: $(cat join.err)"
# --results logs/{} gives logs/N/stdout (or logs/N with older releases).
for i in $(seq 1 "$tasks"); do
  [ -f "logs/$i/stdout" ] && cp "logs/$i/stdout" "task-$i.log"
  [ -f "logs/$i" ] && cp "logs/$i" "task-$i.log"
done
check_join "$tasks" join.log "task-%d.log"
same_as_one_process "$WORK/join.sh" join.log

[ $failures -eq 0 ] || { echo "$failures failure(s); logs in $WORK" >&2; exit 1; }
echo "parallel recipe: $tasks runs and the join passed"
