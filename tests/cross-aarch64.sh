#!/usr/bin/env bash
# Builds quorlen and its tests for 64-bit Arm, where long double is not the x87 extended
# format, runs the whole test suite under qemu-user, and checks that the report lines, stop
# messages, WAV bytes, check reports and number conversions are identical to those of the
# x86-64 build.
#   tests/cross-aarch64.sh
# Needs (Debian): g++-aarch64-linux-gnu, qemu-user, libgtest-dev (for its sources), python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=tests/cross-compare.sh
source "$root/tests/cross-compare.sh"
cross_qemu aarch64
