#!/usr/bin/env bash
# Times two builds of quorlen against each other on the same generated exports, alternating
# them run by run, and prints a Markdown table of medians and the ratio after / before; with
# -i, also each build's instructions a record (callgrind, whole process, 1M records).
#   bench/compare-builds.sh [-i] BEFORE AFTER [RUNS [RECORDS]]
#     BEFORE, AFTER  two quorlen binaries (say a copy of today's and build/bench/quorlen)
#     RUNS           runs of each on each input (default 11); RECORDS default 4000000
# Needs: cmake, g++, time; valgrind for -i.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
instructions=0
if [[ ${1:-} == -i ]]; then
  instructions=1
  shift
fi
before=$(realpath "$1")
after=$(realpath "$2")
runs=${3:-11}
size=${4:-4000000}
source "$root/bench/measure.sh"

# Instructions a record of one binary on the export in $input (of $records records).
instructionsPerRecord() {
  local dir
  dir=$(mktemp -d "$work/cg-XXXXXX")
  cp "$input" "$dir/in.txt"
  (cd "$dir" && valgrind --tool=callgrind --callgrind-out-file="$dir/out" "$1" in.txt 440 \
    >/dev/null 2>"$dir/log")
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/log" | awk -v n="$records" '{ printf "%.1f", $1 / n }'
  rm -rf "$dir"
}

echo "| input | records | before s | after s | after / before | before instructions/record | after instructions/record |"
echo "|---|---|---|---|---|---|---|"
for layout in spice short csv; do
  prepareInput "$layout:$size"
  for ((i = 0; i < runs; i++)); do
    measure "$work/before.times" "$work/before.mem" "$before" "$input" 440
    measure "$work/after.times" "$work/after.mem" "$after" "$input" 440
  done
  b=$(median <"$work/before.times")
  a=$(median <"$work/after.times")
  ib=- ia=-
  if ((instructions)); then
    prepareInput "$layout:1000000"
    ib=$(instructionsPerRecord "$before")
    ia=$(instructionsPerRecord "$after")
  fi
  awk -v l="$layout" -v n="$size" -v b="$b" -v a="$a" -v ib="$ib" -v ia="$ia" \
    'BEGIN { printf "| %s | %d | %.3f | %.3f | %.2f | %s | %s |\n", l, n, b, a, a / b, ib, ia }'
  rm -f "$input" "$work"/*.wav
done
