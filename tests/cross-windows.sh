#!/usr/bin/env bash
# Runs the Linux build and the Windows build (under Wine) on the same corpus and checks that
# standard output, standard error, exit status and WAV bytes are identical, except on inputs
# that text mode reads differently (a 0x1A byte, a CR CR LF sequence), where the expected
# Windows result is checked instead.
#   tests/cross-windows.sh        (after cmake --build --preset release and --preset windows)
# Needs (Debian): g++-mingw-w64-x86-64-posix, wine64.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
linux=$root/build/release/quorlen
windows=$root/build/windows/quorlen.exe
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
# Wine hands the arguments over in the locale's character set: UTF-8, as the manifest asks.
export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEPREFIX=$root/build/windows/wine WINEDLLOVERRIDES="mscoree,mshtml="
for binary in "$linux" "$windows"; do
  [[ -x $binary ]] || { echo "missing $binary: build the release and windows presets first"; exit 2; }
done

work=$(mktemp -d /tmp/quorlen-windows-XXXXXX)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
# shellcheck source=tests/cross-corpus.sh
source "$root/tests/cross-corpus.sh"
make_corpus "$root" "$corpus"

run() {  # run SYSTEM TAIL...: runs one binary in its own copy of the corpus
  local system=$1
  shift
  mkdir -p "$work/$system"
  cp -r "$corpus/." "$work/$system/"
  cd "$work/$system"
  set +e
  if [[ $system == linux ]]; then "$linux" "$@"; else "$wine" "$windows" "$@"; fi \
    >"$work/$system.out" 2>"$work/$system.err"
  echo $? >"$work/$system.status"
  set -e
  cd "$root"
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
    cmp -s "$work/linux.$part" "$work/windows.$part" || { echo "differs: '$tail' ($part)"; status=1; }
  done
  for wav in "$work"/linux/*.wav "$work"/linux/sub/*.wav; do
    [[ -f $wav ]] || continue
    cmp -s "$wav" "$work/windows/${wav#"$work/linux/"}" ||
      { echo "differs: '$tail' ($(basename "$wav"))"; status=1; }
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
    echo "unexpected Windows line for '$1': $(cat "$work/windows.out")"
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

if ((status == 0)); then
  echo "Windows and Linux give identical report lines, messages, statuses and WAV files;" \
    "text mode differs only where expected"
fi
exit $status
