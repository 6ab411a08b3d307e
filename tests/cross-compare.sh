# Sourced by the scripts that compare another build with the Linux build (Windows under Wine,
# aarch64 and s390x under qemu-user, WebAssembly under node): one corpus, one way to run a
# build on it and one comparison of what the two runs left.
#   cross_start            $work (a scratch folder removed at exit) and $work/corpus filled
#   cross_run SIDE CMD...  runs CMD in a fresh copy of the corpus, $work/SIDE; its standard
#                          output, standard error and status go to $work/SIDE.{out,err,status}
#   cross_compare WHAT A B compares the two sides' streams, statuses and WAV files; a
#                          difference is printed with both sides and sets cross_status=1
#   cross_numbers FILE     writes the generated number texts that conversion_bits reads
# $cross_tails are the command tails every build must treat alike, $cross_binary_tails the
# ones that a text-mode reading (Windows) treats otherwise, $cross_check_files the inputs
# for quorlen-check, $cross_resample_tails its resamplings. $jobs is the build's parallelism: CMAKE_BUILD_PARALLEL_LEVEL, or every
# core when it is not set.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=$jobs
cross_status=0

cross_tails=(
  "sine440.txt 440" "lf.txt 1000" "crlf.txt 1000" "quoted.txt" "odd.txt -440" "one.txt"
  "none.txt &H10" "three.txt 44.1" "missing.txt 1000" "" "adir.txt" "blocked.txt"
  "take.wav 440" "no/such/dir.txt" "sub/in.txt 10" "klänge.txt" "words.txt" "random.txt 48000"
  "adaptive.txt" "header.txt 1e3" "loud.txt" "trailing.txt" "wrdata.txt"
)
cross_binary_tails=("binary.bin" "ctrlz.txt" "crcrlf.txt")
cross_check_files=(
  sine440.txt lf.txt odd.txt none.txt one.txt binary.bin words.txt missing.txt random.txt
  adaptive.txt header.txt loud.txt trailing.txt wrdata.txt crcrlf.txt clipped.txt aliased.txt
)
# quorlen-check's band-limited resampling, whose samples must be the same everywhere.
cross_resample_tails=(
  "--resample 1000 adaptive.txt" "--resample 48000 clipped.txt" "--resample 44100 clipped.txt"
  "--repair --resample 48000 clipped.txt" "--resample 44100 aliased.txt"
)

# The inputs: the examples, line ends of every kind, quotes, radix forms and words, random
# numbers in the layouts exports use, binary bytes, and names that cannot be opened or
# written.
make_corpus() {  # make_corpus ROOT DIR
  local root=$1 corpus=$2
  mkdir -p "$corpus"
  cp "$root"/examples/*.txt "$root"/examples/wrong/*.txt "$corpus/"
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
  printf 'no numbers here\njust words\n' >"$corpus/words.txt"
  # Numbers as exports write them, fixed-width with exponents, short and long decimals,
  # integers, mixed separators: where byte order and word-at-a-time reading would show.
  awk 'BEGIN {
    srand(29)
    for (i = 0; i < 30000; i++) {
      t = i / 48000; a = (rand() - 0.5) * 10 ^ int(rand() * 12 - 6); b = rand() * 2 - 1
      form = i % 6
      if (form == 0) printf "%.15e\t%.15e\t%.15e\n", t, a, b
      else if (form == 1) printf "%.6g %.6g %.6g\n", t, a, b
      else if (form == 2) printf "%.9g,%.9g,%.9g\r\n", t, a, b
      else if (form == 3) printf "%.17g %.3f %d\n", t, a, int(b * 100000)
      else if (form == 4) printf "%.15E %.15e %.1e\n", t, -a, b
      else printf "%.16e  ,%.15e\t%.2f\r\n", t, a * 1e-300, b * 1e300
    }
  }' >"$corpus/random.txt"
  # A hard-clipped 5 kHz sine on adaptive steps, and a uniform 48 kHz export with a tone
  # just below its Nyquist frequency: the resampler and both ways of the fidelity estimate.
  awk 'BEGIN {
    srand(7)
    for (t = 0; t < 0.05; t += (0.2 + 0.8 * rand()) / 48000) {
      v = 2 * sin(2 * 3.141592653589793 * 5000 * t)
      c = (v > 0.7) ? 0.7 : ((v < -0.7) ? -0.7 : v)
      printf "%.17g %.9g %.9g\n", t, c, v / 2
    }
  }' >"$corpus/clipped.txt"
  awk 'BEGIN {
    for (i = 0; i < 9600; i++) {
      t = i / 48000
      printf "%.17g %.9g %.9g\n", t, 0.8 * sin(6283.185307179586 * t) + 0.01 * sin(145141.58 * t),
        0.4 * sin(6283.185307179586 * t)
    }
  }' >"$corpus/aliased.txt"
  head -c 20000 /dev/urandom >"$corpus/binary.bin"
  # Read differently in text mode.
  printf '0 1 2\n1 3 4\n\x1A5 6 7\n' >"$corpus/ctrlz.txt"
  printf '0 1 2\r\r\n0.5 3 4\r\r\n' >"$corpus/crcrlf.txt"
}

cross_start() {
  work=$(mktemp -d /tmp/quorlen-cross-XXXXXX)
  trap 'rm -rf "$work"' EXIT
  corpus=$work/corpus
  make_corpus "$root" "$corpus"
}

cross_run() {  # cross_run SIDE COMMAND...
  local side=$1
  shift
  rm -rf "${work:?}/$side"
  mkdir -p "$work/$side"
  cp -r "$corpus/." "$work/$side/"
  (
    cd "$work/$side" || exit 1
    set +e
    "$@" >"$work/$side.out" 2>"$work/$side.err"
    echo $? >"$work/$side.status"
  )
}

cross_first_bytes() {  # cross_first_bytes FILE: its first 120 bytes, quoted with escapes
  local text
  text=$(head -c 120 "$1" 2>/dev/null; echo x)
  printf '%q' "${text%x}"
}

cross_differs() {  # cross_differs WHAT A B
  echo "differs: $1"
  local side
  for side in "$2" "$3"; do
    echo "  $side: status $(cat "$work/$side.status"), stdout $(cross_first_bytes "$work/$side.out")," \
      "stderr $(cross_first_bytes "$work/$side.err")"
  done
  cross_status=1
}

cross_compare() {  # cross_compare WHAT A B
  local what=$1 a=$2 b=$3 part file
  for part in out err status; do
    cmp -s "$work/$a.$part" "$work/$b.$part" || cross_differs "$what ($part)" "$a" "$b"
  done
  while IFS= read -r -d '' file; do
    cmp -s "$file" "$work/$b/${file#"$work/$a/"}" ||
      cross_differs "$what (${file#"$work/$a/"}, $(stat -c %s "$file") bytes against" \
        "$(stat -c %s "$work/$b/${file#"$work/$a/"}" 2>/dev/null || echo none))" "$a" "$b"
  done < <(find "$work/$a" -name '*.wav' -type f -print0)
}

# Decimal texts near halfway points and at the ends of the range, long mantissas, the
# hexadecimal form, the words, the fixed-width forms of exports and random bit patterns for
# the texts of numbers.
cross_numbers() {  # cross_numbers FILE
  python3 - >"$1" <<'PYTHON'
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
# The fixed-width form of exports, every exponent they reach and some beyond, and short
# decimals as spreadsheets write them.
for _ in range(100000):
    sign = random.choice(['', '-'])
    lines.append('t %s%d.%015de%s%02d' % (sign, random.randint(0, 9), random.getrandbits(50) % 10**15,
                                          random.choice('+-'), random.randint(0, 99)))
    lines.append('t %s%d.%0*d' % (sign, random.randint(0, 999), random.randint(1, 12),
                                  random.getrandbits(40) % 10**12))
for word in ['inf', '-inf', 'infinity', 'nan', '-nan', 'nan(123)', 'nan(0x7ff)', '  1.5',
             '1e', '.', '-.', '1e400', '-1e-400', '4.9406564584124654e-324',
             '2.4703282292062327e-324', '2.4703282292062328e-324', '1.7976931348623157e308',
             '1.7976931348623158e308', '&H1F', '1.5D3', '0x1p-1075', '-0X.2p-1126']:
    lines.append('t ' + word)
print('\n'.join(lines))
PYTHON
}

# The whole comparison for a build that reads like Linux's (no text mode): every tail of
# quorlen, quorlen-check on its inputs, and the generated numbers. OTHER is the command
# prefix that runs one of the build's programs, given its name.
cross_compare_linux_like() {  # cross_compare_linux_like NATIVE_DIR OTHER_RUNNER
  local native=$1 other=$2 tail file
  for tail in "${cross_tails[@]}" "${cross_binary_tails[@]}"; do
    # shellcheck disable=SC2086
    cross_run native "$native/quorlen" $tail
    # shellcheck disable=SC2086
    cross_run other "$other" quorlen $tail
    cross_compare "quorlen '$tail'" native other
  done
  for file in "${cross_check_files[@]}"; do
    cross_run native "$native/quorlen-check" "$file"
    cross_run other "$other" quorlen-check "$file"
    cross_compare "quorlen-check '$file'" native other
    cross_run native "$native/quorlen-check" --json "$file"
    cross_run other "$other" quorlen-check --json "$file"
    cross_compare "quorlen-check --json '$file'" native other
  done
  for tail in "${cross_resample_tails[@]}"; do
    # shellcheck disable=SC2086
    cross_run native "$native/quorlen-check" $tail
    # shellcheck disable=SC2086
    cross_run other "$other" quorlen-check $tail
    cross_compare "quorlen-check $tail" native other
  done
  cross_run native "$native/quorlen-check"
  cross_run other "$other" quorlen-check
  cross_compare "quorlen-check" native other
  cross_numbers "$work/numbers.txt"
  "$native/tests/conversion_bits" <"$work/numbers.txt" >"$work/numbers.native"
  "$other" tests/conversion_bits <"$work/numbers.txt" >"$work/numbers.other"
  if ! cmp -s "$work/numbers.native" "$work/numbers.other"; then
    echo "numbers differ (input line, native, other):"
    diff <(cat -n "$work/numbers.native") <(cat -n "$work/numbers.other") | head -20
    cross_status=1
  fi
}

# A Linux build for another processor under qemu-user (ARCH: aarch64, s390x), whose preset
# of that name builds it in build/ARCH: the whole suite under qemu, then the comparison
# with build/release (as CI has built it, or configured here where it is missing).
cross_qemu() {  # cross_qemu ARCH
  local arch=$1
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch" >/dev/null
  ctest --preset "$arch" -j"$jobs"
  [[ -f build/release/CMakeCache.txt ]] || cmake --preset release >/dev/null
  cmake --build build/release >/dev/null
  qemu_arch=$arch
  run_under_qemu() {  # run_under_qemu PROGRAM ARGUMENT...
    "qemu-$qemu_arch" -L "/usr/$qemu_arch-linux-gnu" "$root/build/$qemu_arch/$1" "${@:2}"
  }
  cross_start
  cross_compare_linux_like "$root/build/release" run_under_qemu
  if ((cross_status == 0)); then
    echo "$arch and x86-64 give identical report lines, messages, statuses, WAV files," \
      "check reports and number conversions"
  fi
  return $cross_status
}
