#!/usr/bin/env bash
# adapters_empty_host_test.sh ROOT PREFIX TALLYVAR
# "tallyvar adapters" on a host that reports no adapters: a network namespace
# of its own holding only loopback, which Wine does not list, so the adapter
# table answers ERROR_NO_DATA. The listing must say so and exit 0. The
# prefix serves this test alone: its wine server must run inside the
# namespace (a server started outside answers from outside), so any server
# left from before is stopped first, and this one is stopped at the end.
set -euo pipefail
root=$1 prefix=$2 tallyvar=$3
if [ "${4:-}" != --inside ]; then
  command -v unshare >/dev/null || { echo "adapters_empty_host_test: no 'unshare' command" >&2; exit 1; }
  exec unshare -n "$0" "$root" "$prefix" "$tallyvar" --inside
fi

export WINEPREFIX=$prefix WINEDEBUG=-all
. "$root/scripts/wine-paths"
. "$root/scripts/check-kit"
links=$(ip -o link | awk -F': ' '{ print $2 }')
if [ "$links" != lo ]; then
  echo "adapters_empty_host_test: the namespace holds more than loopback: $links" >&2
  exit 1
fi
"$wineserver" -k 2>/dev/null || true  # fails when none runs, the usual case
"$wineserver" -w

err=$(mktemp)
trap 'rm -f "$err"; "$wineserver" -k 2>/dev/null || true; "$wineserver" -w' EXIT
set +e
out=$("$root/scripts/wine-run" "$prefix" "$tallyvar" adapters 2>"$err" | tr -d '\r')
code=$?
set -e
expected='The host reports no network adapters.

No adapter qualifies: the fingerprint'"'"'s macaddress fact fails ("n/a" when lenient).'
check "adapters exits 0" test "$code" -eq 0
check "adapters says the host reports none" same "$expected" "$out"
check "adapters writes nothing to standard error" test ! -s "$err"
finish "empty-host adapters tests"
