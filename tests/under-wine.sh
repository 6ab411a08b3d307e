#!/usr/bin/env bash
# Runs Windows programs under Wine in one prefix of their own, for the tests:
#   tests/under-wine.sh PREFIX PROGRAM [ARGUMENT...]   runs one program (the build's emulator)
#   tests/under-wine.sh PREFIX --start                 makes the prefix, starts a lasting wineserver
#   tests/under-wine.sh PREFIX --stop                  stops that prefix's wineserver, only that one
# The prefix is made once, by wineboot under a lock, so that runs started at the same time
# never make it twice or use it half made. Wine itself sometimes fails to start a program
# on a loaded machine (status 1, and not a byte on either stream): such a run is run once
# more, and the log says so. Needs (Debian): wine64, which Debian puts in /usr/lib/wine.
set -uo pipefail
if (($# < 2)); then
  echo "usage: $0 PREFIX PROGRAM [ARGUMENT...] | PREFIX --start | PREFIX --stop" >&2
  exit 2
fi
prefix=$1
shift
wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[[ -x $wine ]] || { echo "$0: Wine not found (Debian: apt-get install wine64)" >&2; exit 2; }
# Arguments and names reach the program in the locale's character set: UTF-8, as its manifest
# asks. No Mono, no Gecko, no debug channels.
export LC_ALL=C.UTF-8 WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

makePrefix() {
  [[ -f $prefix/.made ]] && return 0
  mkdir -p "$prefix" || return 1
  (
    flock 9 || exit 1
    [[ -f $prefix/.made ]] && exit 0
    # Wine's services outlive wineboot: they must not inherit the lock.
    "$wine" wineboot --init >/dev/null 2>&1 </dev/null 9>&- || exit 1
    touch "$prefix/.made"
  ) 9>"$prefix.lock"
}

case $1 in
  --start)
    # A server that stays until --stop, so that no run pays for, or races with, its start;
    # started first, since a second server would give way to the one that wineboot starts.
    mkdir -p "$prefix" || exit 1
    if ! "$wineserver" -p 2>/dev/null; then
      # Already running for this prefix? Its socket is named by the prefix's device and inode.
      read -r device inode < <(stat -c '%d %i' "$prefix")
      server=$(printf 'server-%x-%x' "$device" "$inode")
      compgen -G "/tmp/wine-*/$server/socket" >/dev/null ||
        compgen -G "/tmp/.wine-$(id -u)/$server/socket" >/dev/null ||
        { echo "$0: wineserver did not start" >&2; exit 1; }
    fi
    makePrefix || { echo "$0: wineboot could not make the prefix $prefix" >&2; exit 1; }
    exit 0
    ;;
  --stop)
    "$wineserver" -k 2>/dev/null
    exit 0
    ;;
esac

makePrefix || { echo "$0: wineboot could not make the prefix $prefix" >&2; exit 1; }
capture=$(mktemp -d /tmp/quorlen-wine-XXXXXX) || exit 1
trap 'rm -rf "$capture"' EXIT
for attempt in 1 2; do
  "$wine" "$@" >"$capture/out" 2>"$capture/err"
  status=$?
  if ((status != 1)) || [[ -s $capture/out || -s $capture/err ]] || ((attempt == 2)); then
    break
  fi
  echo "under-wine: Wine ended '$*' with status 1 and no output, as when its start-up" \
    "fails; running it once more" >&2
done
cat "$capture/out"
cat "$capture/err" >&2
exit $status
