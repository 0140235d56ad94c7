#!/usr/bin/env bash
# licence_empty_host_test.sh ROOT PREFIX TALLYVAR
# `licence verify` on a host with no Ethernet adapter (an undocked laptop): a
# network namespace of its own holding only loopback, which Wine does not
# list, so the host cannot read its MAC. That fact is missing, not fatal: a
# licence that tolerates one fact verifies, one that tolerates none is
# another machine with the MAC named as missing.
set -euo pipefail
. "$(dirname "$0")/testing/empty_host.sh" "$@"
. "$root/cli/testing/netns_process_testing.sh"

run_tallyvar licence keygen "$work/vendor"
check "keygen" test "$code" -eq 0
run_tallyvar collect </dev/null
check "collect without an adapter fails strictly (15)" test "$code" -eq 15
run_tallyvar collect --lenient </dev/null
check "collect --lenient" test "$code" -eq 0
cp "$work/out.txt" "$work/request.txt"
run_tallyvar read <"$work/request.txt"
check "the request has no MAC" grep -qx 'host.macaddress=n/a' "$work/out.txt"
# The same host as it would be docked: its facts with a MAC.
sed 's/^host.macaddress=.*/host.macaddress=02005E102030/' "$work/out.txt" >"$work/docked_keys"
run_tallyvar seal <"$work/docked_keys"
cp "$work/out.txt" "$work/docked.txt"

issue() { # LICENCE REQUEST ARGS...
  licence=$1 request=$2; shift 2
  run_tallyvar licence issue --key "$work/vendor.key" --product P --perpetual -o "$work/$licence" "$@" \
    "$work/$request"
  check "issue $licence" test "$code" -eq 0
}
verify() { run_tallyvar licence verify --pub "$work/vendor.pub" "$work/$1"; }

issue undocked.txt request.txt --tolerate 1
verify undocked.txt
check "a tolerate=1 licence from this host's lenient request verifies" test "$code" -eq 0
check "the MAC is absent on both sides" grep -qx 'absent   host.macaddress' "$work/out.txt"
issue docked_1.txt docked.txt --tolerate 1
verify docked_1.txt
check "a tolerate=1 licence from the docked host verifies" test "$code" -eq 0
check "the MAC is missing here" grep -qx 'missing  host.macaddress' "$work/out.txt"
issue docked_0.txt docked.txt
verify docked_0.txt
check "a tolerate=0 licence from the docked host is another machine (25)" test "$code" -eq 25
check "the reason counts the missing MAC" grep -q '^verdict  a licence for another machine: 1 of 3 identity facts differs' \
  "$work/out.txt"
finish "licence checks on a host with no Ethernet adapter"
