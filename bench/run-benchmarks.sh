#!/usr/bin/env bash
# Times quorlen against the fast_float baseline (and the sox route, when sox is installed)
# on generated exports, alternating the programs run by run, and prints a Markdown table of
# medians: MB/s, records/s, the quorlen/baseline ratio and peak resident memory per record.
#   bench/run-benchmarks.sh [RUNS]        (default 7 runs per program and input)
# Needs: cmake, g++, libfast-float-dev, libbenchmark-dev, time; optional: sox.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
source "$root/bench/measure.sh"

echo "| input | records | MB | quorlen s | MB/s | records/s | baseline s | ratio | quorlen bytes/record | baseline bytes/record | sox s |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for input_case in spice:1000000 spice:4000000 spice:16000000 short:4000000 csv:4000000; do
  prepareInput "$input_case"
  for ((i = 0; i < runs; i++)); do
    measure "$work/q.times" "$work/q.mem" "$bin/quorlen" "$input" 440
    measure "$work/b.times" "$work/b.mem" "$bin/bench/baseline" "$input" "$work/baseline.wav"
  done
  sox_seconds="-"
  if command -v sox >/dev/null; then
    { echo "; Sample Rate 48000"; echo "; Channels 2"; cat "$input"; } | tr ',' ' ' | tr -d '\r' >"$work/in.dat"
    for ((i = 0; i < 3; i++)); do
      measure "$work/s.times" "$work/s.mem" sox "$work/in.dat" -e floating-point -b 32 "$work/sox.wav"
    done
    sox_seconds=$(median <"$work/s.times")
    rm -f "$work/in.dat"
  fi
  q=$(median <"$work/q.times")
  b=$(median <"$work/b.times")
  qm=$(median <"$work/q.mem")
  bm=$(median <"$work/b.mem")
  awk -v l="$layout" -v n="$records" -v bytes="$bytes" -v q="$q" -v b="$b" -v qm="$qm" -v bm="$bm" -v s="$sox_seconds" \
    'BEGIN { printf "| %s | %d | %.0f | %.3f | %.0f | %.2fM | %.3f | %.2f | %.2f | %.2f | %s |\n",
             l, n, bytes / 1e6, q, bytes / 1e6 / q, n / q / 1e6, b, q / b, qm * 1024 / n, bm * 1024 / n, s }'
  rm -f "$input" "$work"/*.wav
done
