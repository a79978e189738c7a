#!/bin/sh
# A Slurm job array converting a survey: each task takes its shard of the
# same list, with a manifest of its own in the shared folder.
#
#   sbatch --array=1-16 examples/survey-array.sh
#   tarnvik-inspect /shared/varn/      # once every task has ended
#
#SBATCH --job-name=tarnvik-survey
#SBATCH --cpus-per-task=1
#SBATCH --output=tarnvik-survey-%A-%a.log
set -eu
# As many inputs at once as the task has processors.
exec tarnvik -q -j "${SLURM_CPUS_PER_TASK:-1}" \
    --shard "${SLURM_ARRAY_TASK_ID}/${SLURM_ARRAY_TASK_COUNT}" \
    /shared/shots/*.sgy /shared/varn/
