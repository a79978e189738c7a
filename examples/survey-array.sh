#!/bin/sh
# A Slurm job array converting a survey: each task takes its shard of the
# same list (the SEG-Y files of SHOTS), with a manifest of its own in the
# shared folder VARN.
#
#   sbatch --array=1-16 examples/survey-array.sh SHOTS VARN
#   tarnvik-inspect VARN/              # once every task has ended
#
# Relative folders are taken from where sbatch was run (the job's working
# folder); tarnvik is found on the PATH, or where $TARNVIK says.
#
#SBATCH --job-name=tarnvik-survey
#SBATCH --cpus-per-task=1
#SBATCH --output=tarnvik-survey-%A-%a.log
set -eu
if [ "$#" -ne 2 ]; then
  echo "usage: sbatch --array=1-N $0 SHOTS VARN" >&2
  exit 2
fi
shots=$1
varn=$2
# The list is the same in every task: the shell sorts what the pattern
# matches.
set -- "$shots"/*.sgy
if [ ! -e "$1" ]; then
  echo "$0: no .sgy file in $shots" >&2
  exit 1
fi
# As many inputs at once as the task has processors.
exec "${TARNVIK:-tarnvik}" -q -j "${SLURM_CPUS_PER_TASK:-1}" \
    --shard "${SLURM_ARRAY_TASK_ID}/${SLURM_ARRAY_TASK_COUNT}" \
    "$@" "$varn/"
