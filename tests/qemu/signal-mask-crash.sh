#!/usr/bin/env bash
# Runs signal-mask-crash.c under qemu-aarch64 RUNS times for each signal and counts the runs
# in which qemu itself crashed instead of the program ending with status 0.
#   tests/qemu/signal-mask-crash.sh [RUNS]      (default 100)
# Needs (Debian): gcc-aarch64-linux-gnu, qemu-user.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=${1:-100}
work=$(mktemp -d /tmp/qemu-signal-mask-XXXXXX)
trap 'rm -rf "$work"' EXIT
aarch64-linux-gnu-gcc -O2 -o "$work/program" "$here/signal-mask-crash.c" || exit 2
qemu-aarch64 --version | head -n 1
for signal in ILL FPE SEGV TERM INT ABRT; do
  number=$(kill -l "$signal")
  crashes=0
  for _ in $(seq "$runs"); do
    rm -f "$work/out"
    qemu-aarch64 -L /usr/aarch64-linux-gnu "$work/program" "$number" >"$work/out" 2>/dev/null &
    pid=$!
    until [[ -s $work/out ]]; do sleep 0.001; done
    sleep "0.00$((RANDOM % 9))"
    kill "-$signal" "$pid"
    wait "$pid" 2>/dev/null
    (($? == 0)) || crashes=$((crashes + 1))
  done
  echo "SIG$signal: qemu crashed in $crashes of $runs runs"
done
