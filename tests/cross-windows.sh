#!/usr/bin/env bash
# Runs the Linux build and the Windows build (under Wine) on the same corpus and checks that
# standard output, standard error, exit status and WAV bytes are identical, except on inputs
# that text mode reads differently (a 0x1A byte, a CR CR LF sequence), where the expected
# Windows result is checked instead. Last, a stop during a write that cannot be cancelled
# (Wine's FIFOs) must still end the run at once, with an exact prefix of the file.
#   tests/cross-windows.sh        (after cmake --build --preset release and --preset windows)
# Needs (Debian): g++-mingw-w64-x86-64-posix, wine64.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$root/build/release/quorlen
windows=$root/build/windows/quorlen.exe
windows_check=$root/build/windows/quorlen-check.exe
prefix=$root/build/windows/wine
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
# As under-wine.sh runs it, for the one run that needs the program's own process id.
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml="
for binary in "$linux" "$windows"; do
  [[ -x $binary ]] || { echo "missing $binary: build the release and windows presets first"; exit 2; }
done

# shellcheck source=tests/cross-compare.sh
source "$root/tests/cross-compare.sh"
run_under_wine() {  # run_under_wine TAIL...
  "$root/tests/under-wine.sh" "$prefix" "$windows" "$@"
}
cross_start
for tail in "${cross_tails[@]}"; do
  # shellcheck disable=SC2086
  cross_run linux "$linux" $tail
  # shellcheck disable=SC2086
  cross_run windows run_under_wine $tail
  cross_compare "'$tail'" linux windows
done
# The resampler's samples and the fidelity estimate, which the reading's text mode leaves
# alone on these line ends.
for tail in "${cross_resample_tails[@]}" clipped.txt aliased.txt; do
  # shellcheck disable=SC2086
  cross_run linux "${linux%/*}/quorlen-check" $tail
  # shellcheck disable=SC2086
  cross_run windows "$root/tests/under-wine.sh" "$prefix" "$windows_check" $tail
  cross_compare "quorlen-check $tail" linux windows
done

# Text mode: 0x1A ends the data (the bytes behind it still count for the end-of-input test,
# so one empty record at time 0 follows), and CR CR LF is a lone CR and a CR LF, where the
# binary reading sees two line ends and shifts the fields.
expect_windows() {  # expect_windows TAIL LINE
  cross_run linux "$linux" "$1"
  cross_run windows run_under_wine "$1"
  if [[ $(cat "$work/windows.out") != "$2"$'\r' ]]; then
    echo "unexpected Windows line for '$1', where '$2' was expected:"
    echo "  windows: status $(cat "$work/windows.status"), stdout" \
      "$(cross_first_bytes "$work/windows.out"), stderr $(cross_first_bytes "$work/windows.err")"
    cross_status=1
  fi
  local stem=${1%%.*}
  if cmp -s "$work/linux.out" "$work/windows.out" &&
    cmp -s "$work/linux/$stem.wav" "$work/windows/$stem.wav"; then
    echo "no difference for '$1', where text mode must make one"
    cross_status=1
  fi
}
expect_windows ctrlz.txt "ctrlz.txt, freq 0 Hz, 3 samples, sr inf Hz, starttime 0"
expect_windows crcrlf.txt "crcrlf.txt, freq 0 Hz, 2 samples, sr 2 Hz, starttime 0"

# A FIFO as the output, whose reader takes the first bytes and then stalls: Wine cannot
# cancel the blocked write, so the stop gives it up after a short wait and ends the run
# itself. The file must hold exactly a prefix of the Linux build's, nothing twice.
stop_during_stalled_write() {
  local dir=$work/stall
  rm -rf "$dir" && mkdir -p "$dir"
  "$root/examples/generate-sine.sh" 44100 44100 >"$dir/big.txt"
  (cd "$dir" && "$linux" big.txt 440 >/dev/null && mv big.wav linux.wav)
  mkfifo "$dir/big.wav"
  local attempt pid code=1 began ended
  for attempt in 1 2; do
    rm -f "$dir/release" "$dir/got"
    { head -c 1000 >"$dir/got"; until [[ -e $dir/release ]]; do sleep 0.05; done; cat >>"$dir/got"; } \
      <"$dir/big.wav" &
    (cd "$dir" && exec "$wine" "$windows" big.txt 440 >"$dir/out" 2>"$dir/err") &
    pid=$!
    # Once the report line is out, the output is opened and its writes soon stall.
    for _ in $(seq 600); do grep -q starttime "$dir/out" 2>/dev/null && break; sleep 0.05; done
    sleep 1
    began=$(date +%s%N)
    kill -INT "$pid" 2>/dev/null || true
    # A generous bound that only tells an end from a hang.
    for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    ended=$(date +%s%N)
    if kill -0 "$pid" 2>/dev/null; then
      echo "a stop during a stalled write did not end the run"
      kill -KILL "$pid"
    fi
    code=0
    wait "$pid" || code=$?
    touch "$dir/release"
    wait
    if ((code == 1)) && [[ ! -s $dir/out && ! -s $dir/err ]] && ((attempt == 1)); then
      echo "Wine did not start the stalled-write run (status 1, no output); running it once more"
      continue
    fi
    break
  done
  echo "a stop during a stalled write ended the run $(((ended - began) / 1000000)) ms after the" \
    "interrupt, with $(stat -c %s "$dir/got") bytes in the file"
  local expected=$'\nAborting due to runtime error 9 ("interrupted" signal)\n\n'
  if ((code != 9)) || [[ $(cat "$dir/err"; echo x) != "${expected}x" ]]; then
    echo "a stop during a stalled write: status $code, stderr '$(cat "$dir/err")'"
    cross_status=1
  fi
  local size
  size=$(stat -c %s "$dir/got")
  if ((size == 0 || size >= $(stat -c %s "$dir/linux.wav"))) ||
    ! cmp -s -n "$size" "$dir/got" "$dir/linux.wav"; then
    echo "a stop during a stalled write left $size bytes that are not a prefix of the file"
    cross_status=1
  fi
}
stop_during_stalled_write

if ((cross_status == 0)); then
  echo "Windows and Linux give identical report lines, messages, statuses and WAV files," \
    "and the same resampled exports; text mode differs only where expected; a stop during a" \
    "stalled write ends the run"
fi
exit $cross_status
