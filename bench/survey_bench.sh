#!/bin/sh
# The folder form against cp, side by side in one run, fastest of three:
# FILES inputs of about SIZE bytes each into a folder with -j JOBS, and the
# same folder copied with cp -r and synced.
#
#   bench/survey_bench.sh TARNVIK MAKE_SEGY WORK_DIR [FILES [SAMPLES TRACES [JOBS [MIB]]]]
#
# Defaults: 300 files of 43 traces of 500 IBM samples (about 100 KB) with
# -j 1; given MIB, each file is that many MiB of traces instead. The large
# case, 4 files of 1 GiB with -j 2:
#   bench/survey_bench.sh build/tarnvik build/make-segy /tmp/sb 4 1000 0 2 1024
set -eu
tarnvik=$1
make_segy=$2
work=$3
files=${4:-300}
samples=${5:-500}
traces=${6:-43}
jobs=${7:-1}
mib=${8:-0}
rm -rf "$work"
mkdir -p "$work/in"
cd "$work"
i=1
while [ "$i" -le "$files" ]; do
  if [ "$mib" -gt 0 ]; then
    "$make_segy" "in/s$i.sgy" --format 1 --samples "$samples" --mib "$mib" > /dev/null
  else
    "$make_segy" "in/s$i.sgy" --format 1 --samples "$samples" --records 1 --channels "$traces" \
      > /dev/null
  fi
  i=$((i + 1))
done
fastest() {
  best=""
  for run in 1 2 3; do
    rm -rf out copy
    # What the run before left to write goes out first, not in this run's
    # time.
    sync
    start=$(date +%s%N)
    sh -c "$1" > /dev/null 2>&1
    end=$(date +%s%N)
    took=$(( (end - start) / 1000000 ))
    if [ -z "$best" ] || [ "$took" -lt "$best" ]; then best=$took; fi
  done
  echo "$best"
}
copy=$(fastest "cp -r in copy && sync")
survey=$(fastest "'$tarnvik' -q -j $jobs in/*.sgy out/")
echo "$files files of $(stat -c %s in/s1.sgy) bytes: cp -r + sync ${copy} ms," \
  "tarnvik -j $jobs ${survey} ms, ratio $(echo "scale=2; $survey / $copy" | bc)"
