#!/bin/sh
# match_collect_test.sh RUNNER TALLYVAR
# Two fingerprints collected on this machine match; the second with another
# MAC does not, unless one changed fact is tolerated, and not when the MAC is
# required. Each run's own facts (GUID, date) differ and must not count.
set -u
runner=$1
tallyvar=$2
. "$(dirname "$0")/testing/process_testing.sh"

run_tallyvar collect </dev/null
check "first collect" test "$code" -eq 0
cp "$work/out.txt" "$work/first"
run_tallyvar collect </dev/null
check "second collect" test "$code" -eq 0
cp "$work/out.txt" "$work/second"

run_tallyvar match --max-age 1 "$work/first" "$work/second" </dev/null
check "two collects on this machine match (within a day)" test "$code" -eq 0
check "two collects are taken for requests of their own" test -z "$(grep '^request' "$work/out.txt")"

run_tallyvar read <"$work/second"
check "read the second fingerprint" test "$code" -eq 0
check "the second fingerprint holds host.macaddress" grep -q '^host.macaddress=' "$work/out.txt"
[ "$failed" -eq 0 ] || finish "all collect-and-match checks"  # the rest builds on it
sed 's/^host.macaddress=.*/host.macaddress=02-00-5E-10-20-30/' "$work/out.txt" >"$work/changed_keys"
run_tallyvar seal <"$work/changed_keys"
check "seal the changed MAC" test "$code" -eq 0
cp "$work/out.txt" "$work/changed"

run_tallyvar match "$work/first" "$work/changed" </dev/null
check "another MAC" test "$code" -eq 1
check "the MAC is shown as changed" grep -q '^changed  host.macaddress=' "$work/out.txt"
run_tallyvar match --tolerate 1 "$work/first" "$work/changed" </dev/null
check "another MAC, one fact tolerated" test "$code" -eq 0
run_tallyvar match --tolerate 1 --require macaddress "$work/first" "$work/changed" </dev/null
check "another MAC, tolerated but required" test "$code" -eq 1

finish "all collect-and-match checks"
