#!/bin/sh
# README's Slurm recipe on a single-node Slurm made for the test: munge and
# the two Slurm daemons are started here, a job array of four tasks
# converts a survey by shards (examples/survey-array.sh, with the folders
# given), and tarnvik-inspect then checks the survey whole. The daemons are
# stopped however the test ends. Needs root, slurm-wlm and munge.
#
#   tests/survey/slurm_recipe.sh TARNVIK TARNVIK_INSPECT MAKE_SEGY WORK_DIR
set -eu
tarnvik=$1
inspect=$2
make_segy=$3
work=$4
here=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$work"
mkdir -p "$work/shots" "$work/varn" "$work/spool/ctld" "$work/spool/d" "$work/log" "$work/bin"
node=$(hostname)
started_munge=no
stop() {
  for name in slurmd slurmctld; do
    if [ -f "$work/$name.pid" ]; then
      pid=$(cat "$work/$name.pid")
      kill "$pid" 2> /dev/null || true
      # Gone before the next run takes the same ports.
      i=0
      while kill -0 "$pid" 2> /dev/null && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
    fi
  done
  if [ "$started_munge" = yes ] && [ -f /run/munge/munged.pid ]; then
    kill "$(cat /run/munge/munged.pid)" 2> /dev/null || true
  fi
}
trap stop EXIT

# munge: its key comes with the package; the daemon runs as its own user.
mkdir -p /run/munge
chown munge:munge /run/munge
if ! munge -n 2> /dev/null | unmunge > /dev/null 2>&1; then
  runuser -u munge -- /usr/sbin/munged --force
  started_munge=yes
fi
munge -n | unmunge | grep -q Success

cat > "$work/slurm.conf" <<CONF
ClusterName=tarnvik-test
SlurmctldHost=$node
SlurmUser=root
SlurmctldPort=6917
SlurmdPort=6918
StateSaveLocation=$work/spool/ctld
SlurmdSpoolDir=$work/spool/d
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
ReturnToService=2
NodeName=$node CPUs=2 State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
/usr/sbin/slurmctld
/usr/sbin/slurmd
# The node is idle a few seconds after slurmd starts.
i=0
until sinfo -h -o %t 2> /dev/null | grep -q idle; do
  i=$((i + 1))
  [ "$i" -le 60 ] || { echo "the Slurm node never became idle"; sinfo; exit 1; }
  sleep 1
done

# Eight shots, converted by a four-task array, each task its shard.
n=1
while [ "$n" -le 8 ]; do
  "$make_segy" "$work/shots/shot$n.sgy" --format 1 --samples 100 --records 1 --channels "$((n + 2))" > /dev/null
  n=$((n + 1))
done
sed -e "s|exec tarnvik|exec $tarnvik|" -e "s|/shared/shots|$work/shots|" -e "s|/shared/varn|$work/varn|" \
  -e "s|--output=tarnvik-survey|--output=$work/log/tarnvik-survey|" \
  "$here/examples/survey-array.sh" > "$work/bin/survey-array.sh"
timeout 120 sbatch --wait --array=1-4 "$work/bin/survey-array.sh"

# Every input converted exactly once, as the survey's summary says, and
# each output is what the one-file command makes of its input.
"$inspect" "$work/varn/"
for m in 1 2 3 4; do
  [ -f "$work/varn/tarnvik-manifest.$m-of-4.jsonl" ] || { echo "no manifest of shard $m of 4"; exit 1; }
done
n=1
while [ "$n" -le 8 ]; do
  "$tarnvik" -q "$work/shots/shot$n.sgy" "$work/one.varn"
  cmp "$work/one.varn" "$work/varn/shot$n.varn"
  rm "$work/one.varn"
  n=$((n + 1))
done
echo "slurm recipe: 8 inputs converted by a 4-task array, each once"
