#!/bin/sh
# README's Slurm recipe on a single-node Slurm made for the test: munge and
# the two Slurm daemons are started here, README's own sbatch line, run as
# it stands in a folder of its own, converts a survey by shards
# (examples/survey-array.sh), and tarnvik-inspect then checks the survey
# whole. The daemons are stopped however the test ends. Needs root,
# slurm-wlm and munge.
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

# Eight shots, converted by README's own sbatch line, run as it stands in
# a folder holding shots/ and the example script, tarnvik on the PATH.
n=1
while [ "$n" -le 8 ]; do
  "$make_segy" "$work/shots/shot$n.sgy" --format 1 --samples 100 --records 1 --channels "$((n + 2))" > /dev/null
  n=$((n + 1))
done
mkdir -p "$work/examples"
cp "$here/examples/survey-array.sh" "$work/examples/"
ln -s "$(cd "$(dirname "$tarnvik")" && pwd)/$(basename "$tarnvik")" "$work/bin/tarnvik"
line=$(awk '/^    sbatch / { sub(/^    /, ""); sub(/ *#.*$/, ""); print; exit }' "$here/README.md")
[ -n "$line" ] || { echo "README.md gives no sbatch line"; exit 1; }
echo "$line"
submitted=$(cd "$work" && PATH="$work/bin:$PATH" sh -c "$line")
echo "$submitted"
job=$(echo "$submitted" | awk '/Submitted batch job/ { print $4 }')
[ -n "$job" ] || { echo "sbatch submitted no job"; exit 1; }
# Every task of the array ends within two minutes.
i=0
while squeue -h -j "$job" 2> /dev/null | grep -q .; do
  i=$((i + 1))
  [ "$i" -le 240 ] || { echo "the job array never ended"; squeue; exit 1; }
  sleep 0.5
done
cat "$work"/tarnvik-survey-*.log 2> /dev/null || true

# Every input converted exactly once, as the survey's summary says, and
# each output is what the one-file command makes of its input.
"$inspect" "$work/varn/"
count=$(echo "$line" | sed -n 's/.*--array=1-\([0-9]*\).*/\1/p')
m=1
while [ "$m" -le "$count" ]; do
  [ -f "$work/varn/tarnvik-manifest.$m-of-$count.jsonl" ] ||
    { echo "no manifest of shard $m of $count"; exit 1; }
  m=$((m + 1))
done
n=1
while [ "$n" -le 8 ]; do
  "$tarnvik" -q "$work/shots/shot$n.sgy" "$work/one.varn"
  cmp "$work/one.varn" "$work/varn/shot$n.varn"
  rm "$work/one.varn"
  n=$((n + 1))
done
echo "slurm recipe: 8 inputs converted by README's $count-task array, each once"
