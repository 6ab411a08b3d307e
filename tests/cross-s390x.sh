#!/usr/bin/env bash
# Builds quorlen and its tests for s390x, which is big-endian (where word-at-a-time reading
# meets the other byte order) and whose long double is not the x87 extended format, runs
# the whole test suite under qemu-user, and checks that the report lines, stop messages, WAV bytes, check reports and number
# conversions are identical to those of the x86-64 build.
#   tests/cross-s390x.sh
# Needs (Debian): g++-s390x-linux-gnu, qemu-user, libgtest-dev (for its sources), python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=tests/cross-compare.sh
source "$root/tests/cross-compare.sh"
cross_qemu s390x
