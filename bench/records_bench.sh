#!/usr/bin/env bash
# Records of their own sizes: what converting shot gathers costs beside
# records of one size, side by side with cp in one run.
#
#   equal      shots of 60 traces each: records of the reel's 60
#   unequal    shots of 40 to 60 traces: a record of each field record,
#              its size found by walking the trace headers ahead
#   one-trace  a million or so field records of one trace each (the reel
#              saying 2, its numbers cycling so that --ssn field-records
#              keeps every SSN in its word): a record of each
#   large      the same traces in field records of 32767 traces: records
#              of the reel's 32767
#
# Each input is converted with `tarnvik -q` (and --ssn field-records for
# one-trace) and copied with cp, alternately, each run after a sync, the
# inputs in the page cache; printed are the median and fastest of each and
# their ratios to cp's, and tarnvik's peak resident memory.
#
#   bench/records_bench.sh [SIZE_MIB] [RUNS]      (defaults: 1024 MiB, 7 runs)
#
# Needs a build in $BUILD (default: build) and room in $BENCH_DIR (default:
# /tmp/tarnvik-records-bench).
set -euo pipefail
size=${1:-1024}
runs=${2:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
dir=${BENCH_DIR:-/tmp/tarnvik-records-bench}
mkdir -p "$dir"
cd "$dir"

source "$root/bench/timing.sh"

# name:make-segy options:tarnvik options
kinds=("equal:--samples 1000 --channels 60:"
       "unequal:--samples 1000 --channels 60 --dropped 20:"
       "one-trace:--samples 250 --channels 1 --reel-channels 2 --field-record-cycle 20000:--ssn field-records"
       "large:--samples 250 --channels 32767:--distances none --limit-distances")
printf '%-10s %-8s %8s %8s %8s %8s %10s\n' input tool median fastest med/cp fast/cp "peak KiB"
for kind in "${kinds[@]}"; do
  IFS=: read -r name make options <<< "$kind"
  input="$name-${size}MiB.sgy"
  # shellcheck disable=SC2086 # the options are words
  [ -f "$input" ] || "$build/make-segy" "$input" $make --mib "$size"
  cat "$input" > /dev/null
  : > t.tarnvik; : > t.cp
  for _ in $(seq "$runs"); do
    rm -f out.varn; sync
    # shellcheck disable=SC2086
    seconds "$build/tarnvik" -q $options "$input" out.varn >> t.tarnvik
    rm -f cp.out; sync
    seconds cp "$input" cp.out >> t.cp
  done
  rm -f out.varn
  # shellcheck disable=SC2086
  peak=$(/usr/bin/time -f %M "$build/tarnvik" -q $options "$input" out.varn 2>&1 >/dev/null | tail -1)
  rm -f out.varn cp.out
  read -r cp_med cp_min < <(stats < t.cp)
  for tool in tarnvik cp; do
    read -r med min < <(stats < "t.$tool")
    awk -v n="$name" -v t="$tool" -v m="$med" -v f="$min" -v cm="$cp_med" -v cf="$cp_min" \
        -v p="$([ "$tool" = tarnvik ] && echo "$peak" || echo -)" \
        'BEGIN { printf "%-10s %-8s %7.3fs %7.3fs %8.2f %8.2f %10s\n", n, t, m, f, m / cm, f / cf, p }'
  done
done
