#!/usr/bin/env bash
# The Windows build's stops under Wine when nothing can be written: the output file is a
# FIFO whose reader took its first bytes and stalled, and standard error is a FIFO that is
# full and never read, so that neither the stalled write nor the stop's message can go on
# (Wine cannot cancel a write to a FIFO). An interrupt must still end the run with status 9
# within about a second, and with standard error a file the message is there; the output
# holds an exact prefix every time. A second interrupt during the ending changes nothing
# under Wine, which delivers no further console event while the handler of the first one
# runs (the first one's thread carries out the ending); it must do no harm. Last, a stop for
# a missing input, whose ending runs on the main thread: its message cannot be written, and
# it ends with status 2 after the half second, or at once when an interrupt comes.
#   tests/stops-under-wine.sh     (after cmake --build --preset release and --preset windows)
# Needs (Debian): wine64, python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$root/build/release/quorlen
windows=$root/build/windows/quorlen.exe
prefix=$root/build/windows/wine
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml="
for binary in "$linux" "$windows"; do
  [[ -x $binary ]] || { echo "missing $binary: build the release and windows presets first"; exit 2; }
done
"$root/tests/under-wine.sh" "$prefix" --start >/dev/null

dir=$(mktemp -d /tmp/quorlen-wine-stops-XXXXXX)
trap 'exec 7>&- 2>/dev/null; rm -rf "$dir"' EXIT
"$root/examples/generate-sine.sh" 44100 44100 >"$dir/big.txt"
(cd "$dir" && "$linux" big.txt 440 >/dev/null && mv big.wav linux.wav)
mkfifo "$dir/big.wav" "$dir/err.fifo"
# The reader end of the error FIFO stays open here and is never read; the FIFO is filled.
exec 7<>"$dir/err.fifo"
python3 - "$dir/err.fifo" <<'PY'
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK)
try:
    while True:
        os.write(fd, b"x" * 4096)
except BlockingIOError:
    pass
try:
    while True:
        os.write(fd, b"x")
except BlockingIOError:
    pass
PY

status=0
# stop_case NAME ERROR-TARGET SECOND-INTERRUPT-AFTER-MS EXPECTED-MESSAGE
stop_case() {
  local name=$1 error=$2 second=$3 expected=$4 attempt pid code began ended
  for attempt in 1 2; do
    rm -f "$dir/release" "$dir/got" "$dir/out" "$dir/err.txt"
    { head -c 1000 >"$dir/got"; until [[ -e $dir/release ]]; do sleep 0.05; done; cat >/dev/null; } \
      <"$dir/big.wav" &
    (cd "$dir" && exec "$wine" "$windows" big.txt 440 >"$dir/out" 2>"$error") &
    pid=$!
    for _ in $(seq 600); do grep -q starttime "$dir/out" 2>/dev/null && break; sleep 0.05; done
    sleep 1
    began=$(date +%s%N)
    kill -INT "$pid" 2>/dev/null || true
    if ((second > 0)); then
      sleep "$(printf '0.%03d' "$second")"
      kill -INT "$pid" 2>/dev/null || true
    fi
    for _ in $(seq 500); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
    ended=$(date +%s%N)
    if kill -0 "$pid" 2>/dev/null; then
      echo "$name: the run did not end"
      kill -KILL "$pid"
    fi
    code=0
    wait "$pid" || code=$?
    touch "$dir/release"
    wait "$!" 2>/dev/null || true
    wait 2>/dev/null || true
    if ((code == 1)) && [[ ! -s $dir/out ]] && ((attempt == 1)); then
      echo "$name: Wine did not start the run (status 1, no output); running it once more"
      continue
    fi
    break
  done
  echo "$name: ended $(((ended - began) / 1000000)) ms after the first interrupt, status $code," \
    "$(stat -c %s "$dir/got") bytes in the file"
  if ((code != 9)); then
    echo "$name: status $code, where 9 was expected"
    status=1
  fi
  if [[ -n $expected ]] && [[ $(cat "$dir/err.txt"; echo x) != "${expected}x" ]]; then
    echo "$name: standard error '$(cat "$dir/err.txt")'"
    status=1
  fi
  local size
  size=$(stat -c %s "$dir/got")
  if ((size == 0 || size >= $(stat -c %s "$dir/linux.wav"))) ||
    ! cmp -s -n "$size" "$dir/got" "$dir/linux.wav"; then
    echo "$name: $size bytes that are not a prefix of the file"
    status=1
  fi
}

# A statement stop (the input is missing) whose message cannot be written: the ending runs
# on the main thread and ends with status 2 once its half second is over, or at once when
# an interrupt comes meanwhile (INTERRUPT is 1).
fatal_case() {
  local name=$1 interrupt=$2 attempt pid code began ended
  for attempt in 1 2; do
    rm -f "$dir/out"
    (cd "$dir" && exec "$wine" "$windows" missing.txt >"$dir/out" 2>"$dir/err.fifo") &
    pid=$!
    for _ in $(seq 600); do grep -q freq "$dir/out" 2>/dev/null && break; sleep 0.01; done
    began=$(date +%s%N)
    ((interrupt == 0)) || kill -INT "$pid" 2>/dev/null || true
    for _ in $(seq 500); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
    ended=$(date +%s%N)
    kill -0 "$pid" 2>/dev/null && { echo "$name: the run did not end"; kill -KILL "$pid"; }
    code=0
    wait "$pid" || code=$?
    if ((code == 1)) && [[ ! -s $dir/out ]] && ((attempt == 1)); then
      echo "$name: Wine did not start the run (status 1, no output); running it once more"
      continue
    fi
    break
  done
  echo "$name: ended $(((ended - began) / 1000000)) ms after the report's first half, status $code"
  if ((code != 2)); then
    echo "$name: status $code, where 2 was expected"
    status=1
  fi
}

message=$'\nAborting due to runtime error 9 ("interrupted" signal)\n\n'
stop_case "stalled output, standard error a file" "$dir/err.txt" 0 "$message"
stop_case "stalled output, standard error a full FIFO" "$dir/err.fifo" 0 ""
stop_case "the same, and a second interrupt during the ending" "$dir/err.fifo" 700 ""
fatal_case "missing input, standard error a full FIFO" 0
fatal_case "the same, and an interrupt during the ending" 1
if ((status == 0)); then
  echo "every stop under Wine ended with its status, an exact prefix in the file"
fi
exit $status
