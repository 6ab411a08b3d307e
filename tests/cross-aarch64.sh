#!/usr/bin/env bash
# Builds quorlen and its tests for 64-bit Arm, where long double is not the x87 extended
# format, runs the whole test suite under qemu-user, and checks that the report lines, stop
# messages and WAV bytes are identical to those of the x86-64 build.
#   tests/cross-aarch64.sh
# Needs (Debian): g++-aarch64-linux-gnu, qemu-user, libgtest-dev (for its sources).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DQUORLEN_WARNINGS_AS_ERRORS=ON \
  -DQUORLEN_GTEST_SOURCE_DIR=/usr/src/googletest >/dev/null
cmake --build build/aarch64 -j"$(nproc)" >/dev/null
ctest --test-dir build/aarch64 -j"$(nproc)" --output-on-failure -LE long --timeout 900

# The x86-64 build to compare with: build/release as it is (CI has built it with the ci
# preset), configured here only where it is missing.
[[ -f build/release/CMakeCache.txt ]] || cmake --preset release >/dev/null
cmake --build build/release >/dev/null
work=$(mktemp -d /tmp/quorlen-cross-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/x86" "$work/arm"
"$root/examples/generate-sine.sh" 44100 44100 >"$work/sine.txt"
printf 'time V(out) V(in)\n0 "0.5" &H1F\n1.5D-3 -0.0 nan.\n3e-3 1e39 -1e-46\n' >"$work/odd.txt"
printf '0 1 2\n' >"$work/one.txt"
: >"$work/none.txt"
printf '0 1 2\n0.3 3 4\n0.7 5 6\n' >"$work/three.txt"
status=0
for tail in "sine.txt 440" "odd.txt -440" "one.txt" "none.txt &H10" "three.txt 44.1" "missing.txt 1000" ""; do
  for arch in x86 arm; do
    cp "$work"/*.txt "$work/$arch/"
    cd "$work/$arch"
    if [[ $arch == x86 ]]; then run=("$root/build/release/quorlen"); else
      run=(qemu-aarch64 -L /usr/aarch64-linux-gnu "$root/build/aarch64/quorlen"); fi
    # shellcheck disable=SC2086
    set +e
    "${run[@]}" $tail >"$work/$arch.out" 2>"$work/$arch.err"
    echo $? >"$work/$arch.status"
    set -e
    cd "$root"
  done
  for part in out err status; do
    cmp -s "$work/x86.$part" "$work/arm.$part" || { echo "differs: '$tail' ($part)"; status=1; }
  done
done
for wav in "$work"/x86/*.wav; do
  cmp -s "$wav" "$work/arm/$(basename "$wav")" || { echo "differs: $(basename "$wav")"; status=1; }
done
if ((status == 0)); then
  echo "aarch64 and x86-64 give identical report lines, messages, statuses and WAV files"
fi
exit $status
