# The benchmark scripts' common start, sourced by them after they set $root: builds the
# bench preset, sets $bin to its folder and $work to a scratch directory removed at exit,
# and defines the helpers below.
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
bin=$root/build/bench
work=$(mktemp -d /tmp/quorlen-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Runs a command once; appends its wall seconds and peak resident KiB to the two files. A
# status other than 0 (or okStatus, where the caller sets it) ends the script.
measure() {
  local seconds=$1 memory=$2 status=0
  shift 2
  local start=$EPOCHREALTIME
  /usr/bin/time -f "%M" -o "$work/time" "$@" >/dev/null 2>&1 || status=$?
  local end=$EPOCHREALTIME
  ((status == 0 || status == ${okStatus:-0})) || exit "$status"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }' >>"$seconds"
  # The last line: before it time says so when the command's status is not 0.
  tail -n 1 "$work/time" >>"$memory"
}

# Writes the export of one benchmark case, "LAYOUT:RECORDS", and sets layout, records, input
# and bytes for it; the timings of the previous case are cleared. Needs $bin, the build.
prepareInput() {
  layout=${1%%:*}
  records=${1##*:}
  input=$work/$layout.txt
  "$bin/bench/generate_input" "$layout" "$records" >"$input"
  bytes=$(stat -c %s "$input")
  rm -f "$work"/*.times "$work"/*.mem
}
