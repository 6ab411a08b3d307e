#!/usr/bin/env bash
# Runs the Linux build and the WebAssembly build (under node, on the real file system) on the
# same corpus and checks that standard output, standard error, exit status and WAV bytes are
# identical, for quorlen and for quorlen-check; then that both builds make the same bits and
# texts of many generated numbers (the C library under WebAssembly is not Linux's, so the
# unit tests' reference comparisons skip there and this takes their place).
#   tests/cross-wasm.sh        (after cmake --build --preset release and --preset wasm)
# Needs (Debian): emscripten (which brings node), python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$root/build/release
wasm=$root/build/wasm
for file in "$native/quorlen" "$native/quorlen-check" "$native/tests/conversion_bits" \
  "$wasm/quorlen.js" "$wasm/quorlen-check.js" "$wasm/tests/conversion_bits.js"; do
  [[ -f $file ]] || { echo "missing $file: build the release and wasm presets first"; exit 2; }
done
export LC_ALL=C.UTF-8

work=$(mktemp -d /tmp/quorlen-wasm-XXXXXX)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus
# shellcheck source=tests/cross-corpus.sh
source "$root/tests/cross-corpus.sh"
make_corpus "$root" "$corpus"
cp "$root"/examples/wrong/*.txt "$corpus/"
head -c 20000 /dev/urandom >"$corpus/binary.bin"
printf 'no numbers here\njust words\n' >"$corpus/words.txt"

run() {  # run SYSTEM PROGRAM ARGUMENT...: runs one build in its own copy of the corpus
  local system=$1 program=$2
  shift 2
  rm -rf "$work/$system"
  mkdir -p "$work/$system"
  cp -r "$corpus/." "$work/$system/"
  cd "$work/$system"
  set +e
  if [[ $system == native ]]; then "$native/$program" "$@"; else node "$wasm/$program.js" "$@"; fi \
    >"$work/$system.out" 2>"$work/$system.err"
  echo $? >"$work/$system.status"
  set -e
  cd "$root"
}

status=0
compare() {  # compare PROGRAM ARGUMENT...
  run native "$@"
  run wasm "$@"
  local part file
  for part in out err status; do
    cmp -s "$work/native.$part" "$work/wasm.$part" || { echo "differs: '$*' ($part)"; status=1; }
  done
  while IFS= read -r -d '' file; do
    cmp -s "$file" "$work/wasm/${file#"$work/native/"}" ||
      { echo "differs: '$*' (${file#"$work/native/"})"; status=1; }
  done < <(find "$work/native" -name '*.wav' -type f -print0)
}

tails=(
  "sine440.txt 440" "lf.txt 1000" "crlf.txt 1000" "quoted.txt" "odd.txt -440" "one.txt"
  "none.txt &H10" "three.txt 44.1" "missing.txt 1000" "" "adir.txt" "blocked.txt"
  "take.wav 440" "no/such/dir.txt" "sub/in.txt 10" "klänge.txt" "binary.bin" "words.txt"
  "ctrlz.txt" "crcrlf.txt" "adaptive.txt" "header.txt 1e3" "loud.txt" "trailing.txt"
  "wrdata.txt"
)
for tail in "${tails[@]}"; do
  # shellcheck disable=SC2086
  compare quorlen $tail
done
for file in sine440.txt lf.txt odd.txt none.txt one.txt binary.bin words.txt missing.txt \
  adaptive.txt header.txt loud.txt trailing.txt wrdata.txt crcrlf.txt; do
  compare quorlen-check "$file"
  compare quorlen-check --json "$file"
done
compare quorlen-check --resample 1000 adaptive.txt
compare quorlen-check

# Numbers: decimal texts near halfway points and at the ends of the range, long mantissas,
# the hexadecimal form, the words, and random bit patterns for the texts of numbers.
python3 - >"$work/numbers.txt" <<'PYTHON'
import random, struct
random.seed(21)
lines = []
for _ in range(150000):
    bits = random.getrandbits(64)
    value = struct.unpack('<d', struct.pack('<Q', bits))[0]
    lines.append('b %016x' % bits)
    if value == value and abs(value) != float('inf'):
        digits = random.randint(1, 25)
        lines.append('t ' + ('%.*e' % (digits - 1, value)))
        # the midpoint to the next double, cut or extended
        lines.append('t ' + repr(value)[:random.randint(1, 24)])
for _ in range(50000):
    mantissa = random.randint(1, 10**random.randint(1, 21))
    exponent = random.randint(-340, 320)
    sign = random.choice(['', '-', '+'])
    lines.append('t %s%de%d' % (sign, mantissa, exponent))
    lines.append('t %s0.%0*d' % (sign, random.randint(1, 30), mantissa))
    lines.append('t %s0x%x.%xp%d' % (sign, mantissa, random.getrandbits(30), exponent * 3))
# The integer rounding of 16 to 19 digits at the scales that exports use, and ties there.
for _ in range(50000):
    mantissa = random.randint(10**15, 10**19 - 1)
    lines.append('t %de%d' % (mantissa, random.randint(-27, 27)))
    odd = 2**53 + 2 * random.getrandbits(20) + 1
    lines.append('t %de-%d' % (odd * 5**random.randint(1, 8), random.randint(1, 22)))
for word in ['inf', '-inf', 'infinity', 'nan', '-nan', 'nan(123)', 'nan(0x7ff)', '  1.5',
             '1e', '.', '-.', '1e400', '-1e-400', '4.9406564584124654e-324',
             '2.4703282292062327e-324', '2.4703282292062328e-324', '1.7976931348623157e308',
             '1.7976931348623158e308', '&H1F', '1.5D3', '0x1p-1075', '-0X.2p-1126']:
    lines.append('t ' + word)
print('\n'.join(lines))
PYTHON
"$native/tests/conversion_bits" <"$work/numbers.txt" >"$work/numbers.native"
node "$wasm/tests/conversion_bits.js" <"$work/numbers.txt" >"$work/numbers.wasm"
if ! cmp -s "$work/numbers.native" "$work/numbers.wasm"; then
  echo "numbers differ (input line, native, wasm):"
  paste -d '\n' <(diff <(cat -n "$work/numbers.native") <(cat -n "$work/numbers.wasm") |
    head -20) /dev/null
  status=1
fi

if ((status == 0)); then
  echo "WebAssembly and Linux give identical report lines, messages, statuses, WAV files," \
    "check reports and number conversions"
fi
exit $status
