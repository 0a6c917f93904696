# The README's Slurm recipe on a real one-node Slurm started for this test:
# an eight-task job array, then the join as a job that depends on it. Every
# daemon started here is stopped, and every job process found by its mark.
# Usage: slurm.sh NEF_BATCH DATA_FILE README ARTEFACT_DIR
NEF_BATCH=$1 DATA=$2 README=$3
WORK="$4/cluster-slurm"
. "$(dirname "$0")/lib.sh"

for tool in munged slurmctld slurmd sbatch scontrol sinfo; do
  command -v $tool > /dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ "$(id -u)" = 0 ] || { echo "SKIP: the test daemons run as root"; exit 77; }

rm -rf "$WORK" && mkdir -p "$WORK" || exit 1
# Daemon state in a short path: a unix socket's path is limited to ~100 bytes.
STATE=$(mktemp -d /tmp/nef-slurm.XXXXXX) || exit 1
chmod 0755 "$STATE"
MARK="NEF_CLUSTER_TEST=$(basename "$STATE")"
export NEF_CLUSTER_TEST="$(basename "$STATE")"

pids=""
cleanup() {
  [ -n "$SLURM_CONF" ] && scancel --quiet --full "--user=$(id -un)" > /dev/null 2>&1
  for pid in $pids; do kill "$pid" 2> /dev/null; done
  # slurmstepd and the job's own processes are re-parented to PID 1: find
  # them by the mark their environment carries.
  for env in /proc/[0-9]*/environ; do
    pid=${env#/proc/}
    pid=${pid%/environ}
    [ "$pid" = $$ ] && continue
    { tr '\0' '\n' < "$env"; } 2> /dev/null | grep -qx "$MARK" && kill -9 "$pid" 2> /dev/null
  done
  for pid in $pids; do
    n=0
    while kill -0 "$pid" 2> /dev/null && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
    kill -9 "$pid" 2> /dev/null
  done
  cp "$STATE"/*.log "$STATE"/*.out "$WORK/" 2> /dev/null
  rm -rf "$STATE"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# munge: key folder 0700 with the key 0400, a socket folder all may enter.
mkdir -p "$STATE/munge-key" "$STATE/munge-run"
chmod 0700 "$STATE/munge-key" && chmod 0755 "$STATE/munge-run"
dd if=/dev/urandom of="$STATE/munge-key/munge.key" bs=1024 count=1 2> /dev/null
chmod 0400 "$STATE/munge-key/munge.key"
SOCKET="$STATE/munge-run/munge.socket"
munged --force --foreground --key-file="$STATE/munge-key/munge.key" --socket="$SOCKET" \
  --pid-file="$STATE/munged.pid" --log-file="$STATE/munged.log" --seed-file="$STATE/munge.seed" > "$STATE/munged.out" 2>&1 &
pids="$pids $!"

# Ports away from Slurm's own 6817/6818, so a system Slurm is left alone.
base=$((20000 + $$ % 20000))
# slurmctld checks that it runs on the controller's host by name; the
# address beside the name spares every name lookup.
NODE=$(hostname -s)
mem=$(awk '/^MemTotal/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)
mkdir -p "$STATE/state" "$STATE/spool"
cat > "$STATE/slurm.conf" << CONF
ClusterName=neftest
SlurmctldHost=$NODE(127.0.0.1)
SlurmctldPort=$base
SlurmdPort=$((base + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$SOCKET
CredType=cred/munge
StateSaveLocation=$STATE/state
SlurmdSpoolDir=$STATE/spool
SlurmctldPidFile=$STATE/slurmctld.pid
SlurmdPidFile=$STATE/slurmd.pid
SlurmctldLogFile=$STATE/slurmctld.log
SlurmdLogFile=$STATE/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MailProg=/bin/true
NodeName=$NODE NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=$mem State=UNKNOWN
PartitionName=test Nodes=$NODE Default=YES MaxTime=INFINITE State=UP
CONF
SLURM_CONF="$STATE/slurm.conf"
export SLURM_CONF

# wait_until TEXT COMMAND...: polls COMMAND until it succeeds (two minutes at most).
wait_until() {
  what=$1
  shift
  n=0
  until "$@" > /dev/null 2>&1; do
    n=$((n + 1))
    [ $n -gt 1200 ] && { fail "gave up waiting: $what"; exit 1; }
    sleep 0.1
  done
}
wait_until "munged's socket" test -S "$SOCKET"
slurmctld -D -i > "$STATE/slurmctld.out" 2>&1 &
pids="$pids $!"
wait_until "slurmctld" scontrol ping
slurmd -D -N "$NODE" > "$STATE/slurmd.out" 2>&1 &
pids="$pids $!"
node_idle() { sinfo -h -n $NODE -o %T | grep -qx idle; }
wait_until "the node to be idle" node_idle

# The README's scripts, as printed, in the folder that holds data.xml.
cp "$DATA" "$WORK/data.xml"
put_on_path
cd "$WORK" || exit 1
# search.sh holds the array task's id, join.sh the list of files.
readme_block '^#!/bin/sh$' SLURM_ARRAY_TASK_ID > search.sh
readme_block '^#!/bin/sh$' open-results-list > join.sh
readme_block '^tasks=' > submit.sh
[ -s search.sh ] && [ -s join.sh ] && [ -s submit.sh ] || { fail "the README's recipe was not found"; exit 1; }
sed -i 's/^tasks=.*/tasks=8/' submit.sh
grep -q 'sbatch --parsable --array=1-\$tasks' submit.sh || fail "the submission is not an array of \$tasks"

sh -e submit.sh > submit.out 2>&1 || fail "submitting failed: $(cat submit.out)"
joinid=$(sed -n 's/^Submitted batch job //p' submit.out)
[ -n "$joinid" ] || { fail "no job id in: $(cat submit.out)"; exit 1; }
job_done() { scontrol -o show job "$joinid" | grep -Eq 'JobState=(COMPLETED|FAILED|CANCELLED|TIMEOUT)'; }
wait_until "the join job" job_done
scontrol -o show job "$joinid" | grep -q 'JobState=COMPLETED' ||
  fail "the join did not complete: $(scontrol -o show job "$joinid")"

# The array's id from its tasks' logs: this folder saw no other array.
jobid=$(ls slurm-*_1.out | sed 's/^slurm-\([0-9]*\)_1.out$/\1/')
check_join 8 "slurm-$joinid.out" "slurm-${jobid}_%d.out"
# The join's own command, without Slurm.
TASKS=8
export TASKS
same_as_one_process "$WORK/join.sh" "slurm-$joinid.out"

# A task that fails: the join never runs (afterok), and the join run by hand
# names the file the failed task did not write.
rm -f run-3.nfr
TASKS=8 sh join.sh > join-missing.log 2>&1 && fail "the join passed with run-3.nfr missing"
grep -q "run-3.nfr" join-missing.log || fail "the join did not name the missing file: $(cat join-missing.log)"
cat > fail.sh << 'SH'
#!/bin/sh
[ "$SLURM_ARRAY_TASK_ID" != 2 ]
SH
failid=$(sbatch --parsable --array=1-3 fail.sh)
afterid=$(sbatch --parsable --dependency=afterok:$failid --wrap true)
never() { scontrol -o show job "$afterid" | grep -Eq 'DependencyNeverSatisfied|JobState=CANCELLED'; }
wait_until "the dependent job to be held for good" never
scontrol -o show job "$afterid" | grep -q 'JobState=COMPLETED' && fail "a job ran after a failed task"

# Nothing outlives the test: no daemon, no job process.
cleanup
trap - EXIT
for pid in $pids; do kill -0 "$pid" 2> /dev/null && fail "daemon $pid still runs"; done
for env in /proc/[0-9]*/environ; do
  pid=${env#/proc/}
  pid=${pid%/environ}
  [ "$pid" = $$ ] && continue
  { tr '\0' '\n' < "$env"; } 2> /dev/null | grep -qx "$MARK" && fail "process $pid of the test still runs"
done

[ $failures -eq 0 ] || { echo "$failures failure(s); logs in $WORK" >&2; exit 1; }
echo "slurm recipe: 8 tasks and the join passed"
