#!/usr/bin/env bash
# Times quorlen-check against quorlen on generated exports, alternating the programs run by
# run, and prints a Markdown table of medians: wall seconds of each, their ratio, and
# quorlen-check's peak resident memory, which is not to grow with the length of the file.
#   bench/run-check-benchmarks.sh [RUNS]        (default 7 runs per program and input)
# Needs: cmake, g++, libfast-float-dev, libbenchmark-dev, time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
source "$root/bench/measure.sh"

echo "| input | records | MB | quorlen s | quorlen-check s | ratio | quorlen-check peak KiB |"
echo "|---|---|---|---|---|---|---|"
for input_case in spice:1000000 short:1000000 csv:1000000 spice:4000000 short:4000000 csv:4000000; do
  prepareInput "$input_case"
  for ((i = 0; i < runs; i++)); do
    measure "$work/q.times" "$work/q.mem" "$bin/quorlen" "$input" 440
    measure "$work/c.times" "$work/c.mem" "$bin/quorlen-check" "$input"
  done
  q=$(median <"$work/q.times")
  c=$(median <"$work/c.times")
  cm=$(median <"$work/c.mem")
  awk -v l="$layout" -v n="$records" -v bytes="$bytes" -v q="$q" -v c="$c" -v cm="$cm" \
    'BEGIN { printf "| %s | %d | %.0f | %.3f | %.3f | %.2f | %d |\n", l, n, bytes / 1e6, q, c, c / q, cm }'
  rm -f "$input" "$work"/*.wav
done
