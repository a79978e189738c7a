#!/bin/sh
# README's recipe for a survey shared among processes, run as a user would:
# GNU parallel (Debian: parallel) starts three shards of one list at once;
# tarnvik-inspect then finds the survey whole, and every output is the
# one-file command's. Without parallel the test fails, naming the package.
#
#   parallel_recipe.sh TARNVIK TARNVIK_INSPECT MAKE_SEGY WORK_DIR
set -eu
tarnvik=$1
inspect=$2
make_segy=$3
work=$4
if ! command -v parallel > /dev/null; then
  echo "GNU parallel not found: install Debian's parallel" >&2
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/shots" "$work/one"
cd "$work"
for n in 1 2 3 4 5 6 7; do
  "$make_segy" "shots/line$n.sgy" --format 1 --samples $((50 + n)) --records 2 --channels $n \
    > /dev/null
done
# Each shard within its own deadline: a hung process fails the test.
timeout 120 parallel --will-cite timeout 60 "$tarnvik" -q -j 1 --shard {}/3 shots/*.sgy varn/ ::: 1 2 3
test "$(ls varn/tarnvik-manifest.*.jsonl | wc -l)" -eq 3
"$inspect" varn/ > summary.txt
grep -q '^Inputs:   7 (7 converted, 0 failed, 0 refused)$' summary.txt
for n in 1 2 3 4 5 6 7; do
  "$tarnvik" -q "shots/line$n.sgy" "one/line$n.varn"
  cmp "one/line$n.varn" "varn/line$n.varn"
done
# Run again, the same shards find everything done.
timeout 120 parallel --will-cite timeout 60 "$tarnvik" -q -j 1 --shard {}/3 shots/*.sgy varn/ ::: 1 2 3 \
  2> again.txt
test "$(grep -c 'tarnvik: 0 converted, 0 failed, 0 refused, [23] skipped as done' again.txt)" -eq 3
echo "7 inputs in 3 shards under GNU parallel: whole"
