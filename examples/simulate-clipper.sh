#!/bin/sh
# Simulates the diode clipper with ngspice and converts the result: the left channel is the
# clipped output, the right channel the sine that drives it.
#   examples/simulate-clipper.sh [QUORLEN]     (default: build/release/quorlen)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
quorlen=${1:-$here/../build/release/quorlen}
if ! command -v ngspice >/dev/null 2>&1; then
  echo "ngspice is not installed; on Debian: apt-get install ngspice" >&2
  exit 1
fi
if [ ! -x "$quorlen" ]; then
  echo "no quorlen at $quorlen; build it first: cmake --preset release && cmake --build build/release" >&2
  exit 1
fi
cd "$here"
rm -f clipper.txt
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# ngspice exits 0 after many failures, so the export itself tells whether it worked.
if ! ngspice -b clipper.cir >"$log" 2>&1 || [ ! -s clipper.txt ]; then
  cat "$log" >&2
  echo "ngspice did not write clipper.txt; its messages are above" >&2
  exit 1
fi
"$quorlen" clipper.txt 440
echo "wrote $here/clipper.wav"
