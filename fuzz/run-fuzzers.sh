#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for the given number of seconds (default 60) on
# a copy of its seed corpus, one harness after the other.
#
#   fuzz/run-fuzzers.sh [-w WORKERS] [-t] [-l LOGDIR] [SECONDS [HARNESS...]]
#
#   -w WORKERS  processes per harness (default 1), sharing one corpus
#   -t          all harnesses at the same time instead of one after the other
#   -l LOGDIR   keep the logs and the grown corpora there (default: a temporary directory,
#               removed at the end unless a harness found a failure);
#               LOGDIR/HARNESS/fuzz-N.log is worker N's log
#
# Without names, every harness runs. For each harness it prints the executions of all its workers together. A long run:
#   fuzz/run-fuzzers.sh -w 4 -t -l /tmp/fuzz-long 10800
# Needs: clang and libclang-rt-14-dev (Debian).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
workers=1
together=0
logs=
while getopts "w:tl:" option; do
  case $option in
    w) workers=$OPTARG ;;
    t) together=1 ;;
    l) logs=$OPTARG ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
seconds=${1:-60}
(($# > 0)) && shift
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
if [[ -n $logs ]]; then
  mkdir -p "$logs"
  work=$(cd "$logs" && pwd)
else
  work=$(mktemp -d /tmp/quorlen-fuzz-XXXXXX)
  # The logs that a failure message points to stay.
  keep_logs=0
  trap '((keep_logs)) || rm -rf "$work"' EXIT
fi
findings=$root/build/fuzz/findings
mkdir -p "$findings"
harnesses=(FieldReaderFuzzer ConversionFuzzer ReaderDifferentialFuzzer LinePositionFuzzer RawFileFuzzer
  CheckPlanFuzzer)
(($# > 0)) && harnesses=("$@")

seedsOf() {
  case $1 in
    FieldReaderFuzzer) echo reader ;;
    ConversionFuzzer) echo conversion ;;
    ReaderDifferentialFuzzer) echo reader_differential ;;
    LinePositionFuzzer) echo line_positions ;;
    RawFileFuzzer) echo rawfiles ;;
    CheckPlanFuzzer) echo check_plan ;;
  esac
}

# Runs one harness with its workers; its logs go to $work/HARNESS.
runHarness() {
  local harness=$1 dir=$work/$1
  mkdir -p "$dir/corpus"
  cp "$root/fuzz/corpus/$(seedsOf "$harness")"/* "$dir/corpus/"
  # Each worker is one job that runs for the whole time and writes fuzz-N.log.
  (cd "$dir" && "$root/build/fuzz/fuzz/$harness" -jobs="$workers" -workers="$workers" \
    -max_total_time="$seconds" -max_len=20000 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/$harness-" corpus >"$dir/parent.log" 2>&1) || true
}

# Prints the harness's executions; fails when a worker found something or ended early.
reportHarness() {
  local harness=$1 dir=$work/$1 total=0 count log failed=0
  for log in "$dir"/fuzz-*.log; do
    count=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [[ -z $count ]] || grep -qE "^==[0-9]+==ERROR|deadly signal|^SUMMARY|Test unit written" "$log"; then
      failed=1
      grep -E "ERROR|deadly signal|SUMMARY|Test unit written" "$log" || true
    fi
    total=$((total + ${count:-0}))
  done
  echo "$harness: $total executions in $seconds s by $workers worker(s)"
  if ((failed)); then
    echo "$harness found a failure; see $dir and $findings"
    keep_logs=1
    return 1
  fi
}

status=0
if ((together)); then
  for harness in "${harnesses[@]}"; do runHarness "$harness" & done
  wait
  for harness in "${harnesses[@]}"; do reportHarness "$harness" || status=1; done
else
  for harness in "${harnesses[@]}"; do
    echo "== $harness, $seconds s"
    runHarness "$harness"
    reportHarness "$harness" || { status=1; break; }
  done
fi
exit $status
