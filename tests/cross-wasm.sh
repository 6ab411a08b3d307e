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
cd "$root"
native=$root/build/release
wasm=$root/build/wasm
for file in "$native/quorlen" "$native/quorlen-check" "$native/tests/conversion_bits" \
  "$wasm/quorlen.js" "$wasm/quorlen-check.js" "$wasm/tests/conversion_bits.js"; do
  [[ -f $file ]] || { echo "missing $file: build the release and wasm presets first"; exit 2; }
done
export LC_ALL=C.UTF-8
# shellcheck source=tests/cross-compare.sh
source "$root/tests/cross-compare.sh"

run_under_node() {  # run_under_node PROGRAM ARGUMENT...
  node "$wasm/$1.js" "${@:2}"
}
cross_start
cross_compare_linux_like "$native" run_under_node
if ((cross_status == 0)); then
  echo "WebAssembly and Linux give identical report lines, messages, statuses, WAV files," \
    "check reports and number conversions"
fi
exit $cross_status
