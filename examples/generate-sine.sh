#!/bin/sh
# Writes a transient export as a circuit simulator would: time, left and right value per
# line, uniform time steps. Usage: generate-sine.sh RECORDS RATE > file.txt
records=${1:-48000}
rate=${2:-48000}
awk -v n="$records" -v rate="$rate" 'BEGIN {
  pi = atan2(0, -1)
  for (k = 0; k < n; k++) {
    t = k / rate
    printf "%.17g\t%.9g\t%.9g\n", t, 0.8 * sin(2 * pi * 440 * t), 0.5 * sin(2 * pi * 660 * t)
  }
}'
