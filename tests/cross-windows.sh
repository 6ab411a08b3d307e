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
prefix=$root/build/windows/wine
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
# As under-wine.sh runs it, for the one run that needs the program's own process id.
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml="
for binary in "$linux" "$windows"; do
  [[ -x $binary ]] || { echo "missing $binary: build the release and windows presets first"; exit 2; }
done

work=$(mktemp -d /tmp/quorlen-windows-XXXXXX)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
mkdir -p "$corpus"
cp "$root"/examples/*.txt "$corpus/"
"$root/examples/generate-sine.sh" 44100 4410 >"$corpus/lf.txt"
sed 's/$/\r/' "$corpus/lf.txt" >"$corpus/crlf.txt"
printf '"time","V(out)","V(in)"\r\n"0","0.25","-0.25"\r\n"0.5","1,5",2\r\n"1",3,"4"\r\n' >"$corpus/quoted.txt"
printf 'time V(out) V(in)\n0 "0.5" &H1F\n1.5D-3 -0.0 nan.\n3e-3 1e39 -1e-46\n0x1p-3 inf. -nan(0x7ff)\n' >"$corpus/odd.txt"
printf '0 1 2\n' >"$corpus/one.txt"
: >"$corpus/none.txt"
printf '0 1 2\n0.3 3 4\n0.7 5 6\n' >"$corpus/three.txt"
printf '0 1 2\n1 3 4\n' >"$corpus/take.wav"
printf '0 1 2\n' >"$corpus/blocked.txt"
mkdir "$corpus/blocked.wav" "$corpus/adir.txt" "$corpus/sub"
cp "$corpus/three.txt" "$corpus/sub/in.txt"
cp "$corpus/three.txt" "$corpus/klänge.txt"
# Read differently in text mode.
printf '0 1 2\n1 3 4\n\x1A5 6 7\n' >"$corpus/ctrlz.txt"
printf '0 1 2\r\r\n0.5 3 4\r\r\n' >"$corpus/crcrlf.txt"

run() {  # run SYSTEM TAIL...: runs one binary in its own copy of the corpus
  local system=$1
  shift
  mkdir -p "$work/$system"
  cp -r "$corpus/." "$work/$system/"
  cd "$work/$system"
  set +e
  if [[ $system == linux ]]; then "$linux" "$@"; else "$root/tests/under-wine.sh" "$prefix" "$windows" "$@"; fi \
    >"$work/$system.out" 2>"$work/$system.err"
  echo $? >"$work/$system.status"
  set -e
  cd "$root"
}

first_bytes() {  # first_bytes FILE: its first 120 bytes, quoted with escapes
  local text
  text=$(head -c 120 "$1" 2>/dev/null; echo x)
  printf '%q' "${text%x}"
}

side() {  # side SYSTEM: what one run left, for a message about a difference
  echo "  $1: status $(cat "$work/$1.status"), stdout $(first_bytes "$work/$1.out")," \
    "stderr $(first_bytes "$work/$1.err")"
}

differs() {  # differs WHAT: reports a difference with both sides
  echo "differs: $1"
  side linux
  side windows
  status=1
}

status=0
same=(
  "sine440.txt 440" "lf.txt 1000" "crlf.txt 1000" "quoted.txt" "odd.txt -440" "one.txt"
  "none.txt &H10" "three.txt 44.1" "missing.txt 1000" "" "adir.txt" "blocked.txt"
  "take.wav 440" "no/such/dir.txt" "sub/in.txt 10" "klänge.txt"
)
for tail in "${same[@]}"; do
  rm -rf "$work/linux" "$work/windows"
  # shellcheck disable=SC2086
  run linux $tail
  # shellcheck disable=SC2086
  run windows $tail
  for part in out err status; do
    cmp -s "$work/linux.$part" "$work/windows.$part" || differs "'$tail' ($part)"
  done
  for wav in "$work"/linux/*.wav "$work"/linux/sub/*.wav; do
    [[ -f $wav ]] || continue
    cmp -s "$wav" "$work/windows/${wav#"$work/linux/"}" ||
      differs "'$tail' ($(basename "$wav"), $(stat -c %s "$wav") bytes on Linux," \
        "$(stat -c %s "$work/windows/${wav#"$work/linux/"}" 2>/dev/null || echo none) on Windows)"
  done
done

# Text mode: 0x1A ends the data (the bytes behind it still count for the end-of-input test,
# so one empty record at time 0 follows), and CR CR LF is a lone CR and a CR LF, where the
# binary reading sees two line ends and shifts the fields.
expect_windows() {  # expect_windows TAIL LINE
  rm -rf "$work/linux" "$work/windows"
  run linux "$1"
  run windows "$1"
  if [[ $(cat "$work/windows.out") != "$2"$'\r' ]]; then
    echo "unexpected Windows line for '$1', where '$2' was expected:"
    side windows
    status=1
  fi
  local stem=${1%%.*}
  if cmp -s "$work/linux.out" "$work/windows.out" &&
    cmp -s "$work/linux/$stem.wav" "$work/windows/$stem.wav"; then
    echo "no difference for '$1', where text mode must make one"
    status=1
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
    status=1
  fi
  local size
  size=$(stat -c %s "$dir/got")
  if ((size == 0 || size >= $(stat -c %s "$dir/linux.wav"))) ||
    ! cmp -s -n "$size" "$dir/got" "$dir/linux.wav"; then
    echo "a stop during a stalled write left $size bytes that are not a prefix of the file"
    status=1
  fi
}
stop_during_stalled_write

if ((status == 0)); then
  echo "Windows and Linux give identical report lines, messages, statuses and WAV files;" \
    "text mode differs only where expected; a stop during a stalled write ends the run"
fi
exit $status
