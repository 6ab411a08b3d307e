#!/usr/bin/env bash
# Times quorlen-check --resample 48000 on exports like a user's fine one: the hard diode
# clipper of bench/fidelity simulated by ngspice for 1 s and 10 s at TMAX = tstep / 16, as a
# text export with 17 digits (--resample) and as a binary rawfile (--repair --vectors ...
# --resample), and the rawfile's description (its scan, with the fidelity estimate of the
# vectors the export is made of). With OLD, a quorlen-check built before, all are timed
# against it too, the two programs alternating run by run. Prints a Markdown table of
# medians: wall seconds, points per second and peak resident memory, which is not to grow
# with the length.
#   bench/run-resample-benchmarks.sh [RUNS [OLD]]     (default 5 runs)
# Needs: cmake, g++, libfast-float-dev, libbenchmark-dev, time, ngspice.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
old=${2:-}
source "$root/bench/measure.sh"

# The export: 1 / 16 of the 48 kHz step as TMAX, no linearize.
simulate() {  # simulate SECONDS: writes $work/clip.txt and $work/clip.raw
  cat >"$work/clip.cir" <<EOF
* the clipper at TMAX = tstep / 16
.include $root/bench/fidelity/circuits/clipper.cir
.control
tran 20.833333333333333u $1 0 1.3020833333333333u
let left = v(out)
let right = v(in)/2
set wr_singlescale
set numdgt=17
wrdata clip.txt left right
set filetype=binary
write clip.raw left right
.endc
.end
EOF
  (cd "$work" && ngspice -b clip.cir >clip.log 2>&1) || true
  [[ -s $work/clip.txt && -s $work/clip.raw ]] || { cat "$work/clip.log"; exit 1; }
}

echo "| export | points | MB | route | quorlen-check s | points/s | peak KiB | before s | after / before |"
echo "|---|---|---|---|---|---|---|---|---|"
for seconds in 1 10; do
  simulate "$seconds"
  points=$(wc -l <"$work/clip.txt")
  for route in text rawfile describe; do
    rm -f "$work"/*.times "$work"/*.mem
    for ((i = 0; i < runs; i++)); do
      if [[ $route == text ]]; then
        measure "$work/n.times" "$work/n.mem" "$bin/quorlen-check" --resample 48000 "$work/clip.txt"
        [[ -z $old ]] || measure "$work/o.times" "$work/o.mem" "$old" --resample 48000 "$work/clip.txt"
        bytes=$(stat -c %s "$work/clip.txt")
      elif [[ $route == rawfile ]]; then
        measure "$work/n.times" "$work/n.mem" "$bin/quorlen-check" --repair --vectors \
          'v(left),right' --resample 48000 "$work/clip.raw"
        [[ -z $old ]] || measure "$work/o.times" "$work/o.mem" "$old" --repair --vectors \
          'v(left),right' --resample 48000 "$work/clip.raw"
        bytes=$(stat -c %s "$work/clip.raw")
      else
        # Described, the status is 1: a rawfile is no text export.
        okStatus=1 measure "$work/n.times" "$work/n.mem" "$bin/quorlen-check" "$work/clip.raw"
        [[ -z $old ]] || okStatus=1 measure "$work/o.times" "$work/o.mem" "$old" "$work/clip.raw"
        bytes=$(stat -c %s "$work/clip.raw")
      fi
    done
    n=$(median <"$work/n.times")
    nm=$(median <"$work/n.mem")
    o="-"
    [[ -n $old ]] && o=$(median <"$work/o.times")
    awk -v s="$seconds" -v p="$points" -v b="$bytes" -v r="$route" -v n="$n" -v m="$nm" -v o="$o" \
      'BEGIN { printf "| %s s | %d | %.0f | %s | %.3f | %.2fM | %d | %s | %s |\n", s, p, b / 1e6, r, n,
               p / n / 1e6, m, o, o == "-" ? "-" : sprintf("%.2f", n / o) }'
  done
done
