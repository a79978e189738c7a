#!/usr/bin/env bash
# The inspector's benchmark: tarnvik-inspect's summary and figure of a VARN
# file and its report of two SEG-Y files, each run alternately with
# `cat FILE > /dev/null` of the same file, every file held in the page
# cache. Prints, for each, the median and the fastest run and their ratios
# to cat's; then tarnvik-inspect's peak resident memory on files of two
# sizes. With BASELINE set to another build folder, that build's
# tarnvik-inspect runs alternately too (an earlier version, say), and its
# rows follow.
#
#   bench/inspect.sh [SIZE_MIB] [RUNS]      (defaults: 1024 MiB, 7 runs)
#
# The files, made once in $BENCH_DIR (default: /tmp/tarnvik-bench) with
# make-segy and tarnvik from $BUILD (default: build):
#   int16-1000-SIZEMiB.sgy   2-byte integers, 1000 samples a trace
#   int16-1000-SIZEMiB.varn  that file converted: about twice its size
#   empty-SIZEMiB.sgy        traces of a header alone, the most a file holds
set -euo pipefail
size=${1:-1024}
runs=${2:-7}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${BUILD:-$root/build}" && pwd)
baseline=${BASELINE:+$(cd "$BASELINE" && pwd)}
dir=${BENCH_DIR:-/tmp/tarnvik-bench}
mkdir -p "$dir"
cd "$dir"

for tool in tarnvik tarnvik-inspect make-segy ${baseline:+"$baseline/tarnvik-inspect"}; do
  [ -x "$build/$tool" ] || [ -x "$tool" ] || { echo "missing $tool: build it first" >&2; exit 1; }
done

int16="int16-1000-${size}MiB.sgy"
varn="int16-1000-${size}MiB.varn"
empty="empty-${size}MiB.sgy"
[ -f "$int16" ] || "$build/make-segy" "$int16" --format 3 --samples 1000 --mib "$size"
[ -f "$empty" ] || "$build/make-segy" "$empty" --samples 0 --mib "$size"
if [ ! -f "$varn" ]; then
  printf '\n%s\n0\n\n%s\nn\nn\nn\n1\n' "$int16" "$varn" | "$build/tarnvik" > /dev/null
fi

source "$root/bench/timing.sh"

# A command whose report is not kept.
quietly() { "$@" > /dev/null; }
run_cat() { cat "$1" > /dev/null; }

printf '%-8s %-26s %-9s %8s %8s %8s %8s\n' work file tool median fastest "med/cat" "fast/cat"
# Each line: the work's name, the file, the inspector's arguments before it.
while IFS='|' read -r work file arguments; do
  cat "$file" > /dev/null  # into the page cache
  : > t.inspect; : > t.baseline; : > t.cat
  for _ in $(seq "$runs"); do
    # shellcheck disable=SC2086  # the arguments are words
    seconds quietly "$build/tarnvik-inspect" $arguments "$file" >> t.inspect || true
    if [ -n "$baseline" ]; then
      # shellcheck disable=SC2086
      seconds quietly "$baseline/tarnvik-inspect" $arguments "$file" >> t.baseline || true
    fi
    seconds run_cat "$file" >> t.cat
  done
  read -r cat_med cat_min < <(stats < t.cat)
  for tool in inspect ${baseline:+baseline} cat; do
    read -r med min < <(stats < "t.$tool")
    awk -v w="$work" -v f="$file" -v t="$tool" -v m="$med" -v n="$min" -v cm="$cat_med" -v cn="$cat_min" \
        'BEGIN { printf "%-8s %-26s %-9s %7.3fs %7.3fs %8.2f %8.2f\n", w, f, t, m, n, m / cm, n / cn }'
  done
done <<LIST
summary|$varn|
figure|$varn|--image figure.png --style density
report|$int16|
report|$empty|
LIST
rm -f figure.png

echo
echo "peak resident memory of tarnvik-inspect (KiB):"
small="int16-1000-100MiB.sgy"
[ -f "$small" ] || "$build/make-segy" "$small" --format 3 --samples 1000 --mib 100
[ -f "${small%.sgy}.varn" ] ||
  printf '\n%s\n0\n\n%s\nn\nn\nn\n1\n' "$small" "${small%.sgy}.varn" | "$build/tarnvik" > /dev/null
for file in "${small%.sgy}.varn" "$varn"; do
  /usr/bin/time -q -f "  summary of $file: %M KiB" "$build/tarnvik-inspect" "$file" > /dev/null
  /usr/bin/time -q -f "  figure of $file: %M KiB" "$build/tarnvik-inspect" --image figure.png \
    --style density "$file" > /dev/null
done
for file in "$small" "$empty"; do
  /usr/bin/time -q -f "  report of $file: %M KiB" "$build/tarnvik-inspect" "$file" > /dev/null || true
done
rm -f figure.png
