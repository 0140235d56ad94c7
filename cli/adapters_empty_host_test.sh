#!/usr/bin/env bash
# adapters_empty_host_test.sh ROOT PREFIX TALLYVAR
# "tallyvar adapters" on a host that reports no adapters: a network namespace
# of its own holding only loopback, which Wine does not list, so the adapter
# table answers ERROR_NO_DATA. The listing must say so and exit 0.
set -euo pipefail
. "$(dirname "$0")/testing/empty_host.sh" "$@"
. "$root/scripts/check-kit"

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
