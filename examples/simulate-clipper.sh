#!/bin/sh
# Simulates the diode clipper with ngspice, makes a band-limited 48 kHz export from its
# rawfile and converts it: the left channel is the clipped output, the right channel the
# sine that drives it.
#   examples/simulate-clipper.sh [BUILD]     (default: build/release, holding quorlen and
#                                             quorlen-check)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
if ! command -v ngspice >/dev/null 2>&1; then
  echo "ngspice is not installed; on Debian: apt-get install ngspice" >&2
  exit 1
fi
for program in quorlen quorlen-check; do
  if [ ! -x "$build/$program" ]; then
    echo "no $program in $build; build it first: cmake --preset release && cmake --build build/release" >&2
    exit 1
  fi
done
cd "$here"
rm -f clipper.raw clipper.txt
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# ngspice exits 0 after many failures, so the rawfile itself tells whether it worked.
if ! ngspice -b clipper.cir >"$log" 2>&1 || [ ! -s clipper.raw ]; then
  cat "$log" >&2
  echo "ngspice did not write clipper.raw; its messages are above" >&2
  exit 1
fi
"$build/quorlen-check" --repair --vectors 'v(out),right' --resample 48000 clipper.raw >clipper.txt
"$build/quorlen" clipper.txt 440
echo "wrote $here/clipper.wav"
