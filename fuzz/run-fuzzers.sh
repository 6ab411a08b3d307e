#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for the given number of seconds (default 60) on
# a copy of its seed corpus.   fuzz/run-fuzzers.sh [SECONDS]
# Needs: clang and libclang-rt-14-dev (Debian).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
work=$(mktemp -d /tmp/quorlen-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT
findings=$root/build/fuzz/findings
mkdir -p "$findings"
for harness in FieldReaderFuzzer ConversionFuzzer ReaderDifferentialFuzzer; do
  case $harness in
    FieldReaderFuzzer) seeds=reader ;;
    ConversionFuzzer) seeds=conversion ;;
    ReaderDifferentialFuzzer) seeds=reader_differential ;;
  esac
  mkdir -p "$work/$harness"
  cp "$root/fuzz/corpus/$seeds"/* "$work/$harness/"
  echo "== $harness, $seconds s"
  status=0
  "$root/build/fuzz/fuzz/$harness" -max_total_time="$seconds" -max_len=20000 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$findings/$harness-" "$work/$harness" \
    >"$work/$harness.log" 2>&1 || status=$?
  grep -E "^Done|^stat::number_of_executed_units|ERROR|SUMMARY" "$work/$harness.log" || true
  if ((status != 0)); then
    echo "$harness found a failure; the input is in $findings"
    exit 1
  fi
done
