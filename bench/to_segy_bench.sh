#!/usr/bin/env bash
# The other way: a VARN file written as SEG-Y (tarnvik --to-segy), side by
# side with cp in one run, alternately, each run after a sync, the input
# in the page cache: IEEE floats (format 5, the samples only turned
# big-endian) and IBM floats (--format 1). Prints the median and fastest
# of each, their ratios to cp's, and tarnvik's peak resident memory for
# two sizes of input.
#
#   bench/to_segy_bench.sh [SIZE_MIB] [RUNS]      (defaults: 1024 MiB, 7 runs)
#
# Needs a build in $BUILD (default: build) and room in $BENCH_DIR (default:
# /tmp/tarnvik-to-segy-bench).
set -euo pipefail
size=${1:-1024}
runs=${2:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
dir=${BENCH_DIR:-/tmp/tarnvik-to-segy-bench}
mkdir -p "$dir"
cd "$dir"

source "$root/bench/timing.sh"

varn_of() {  # a VARN file of about $1 MiB of 1000-sample traces
  local input="shots-$1MiB.varn"
  if [ ! -f "$input" ]; then
    "$build/make-segy" "shots-$1MiB.sgy" --format 1 --samples 1000 --channels 60 --mib "$1"
    "$build/tarnvik" -q "shots-$1MiB.sgy" "$input"
    rm -f "shots-$1MiB.sgy"
  fi
  echo "$input"
}

input=$(varn_of "$size")
cat "$input" > /dev/null
printf '%-10s %8s %8s %8s %8s\n' tool median fastest med/cp fast/cp
: > t.ieee; : > t.ibm; : > t.cp
for _ in $(seq "$runs"); do
  rm -f out.sgy; sync
  seconds "$build/tarnvik" -q --to-segy "$input" out.sgy >> t.ieee
  rm -f out.sgy; sync
  seconds "$build/tarnvik" -q --to-segy --format 1 "$input" out.sgy >> t.ibm
  rm -f cp.out; sync
  seconds cp "$input" cp.out >> t.cp
done
rm -f out.sgy cp.out
read -r cp_med cp_min < <(stats < t.cp)
for tool in ieee ibm cp; do
  read -r med min < <(stats < "t.$tool")
  awk -v t="$tool" -v m="$med" -v f="$min" -v cm="$cp_med" -v cf="$cp_min" \
      'BEGIN { printf "%-10s %7.3fs %7.3fs %8.2f %8.2f\n", t, m, f, m / cm, f / cf }'
done

echo
echo "peak resident memory of tarnvik --to-segy (KiB), by input size:"
for mib in 100 "$size"; do
  small=$(varn_of "$mib")
  rm -f out.sgy
  /usr/bin/time -f "  ${mib} MiB input: %M KiB" "$build/tarnvik" -q --to-segy "$small" out.sgy
  rm -f out.sgy
done
