#!/bin/sh
# licence_collect_test.sh RUNNER TALLYVAR
# The vendor's loop on a real host, as the README gives it: keys, a
# fingerprint from `collect`, match, issue, and verify on this host without
# --fingerprint. A licence issued for another MAC is another machine, unless
# it tolerates one fact, and again when it requires the MAC.
set -u
runner=$1
tallyvar=$2
. "$(dirname "$0")/testing/process_testing.sh"

run_tallyvar licence keygen "$work/vendor"
check "keygen" test "$code" -eq 0
run_tallyvar collect </dev/null
check "collect the registered fingerprint" test "$code" -eq 0
cp "$work/out.txt" "$work/registered.txt"
run_tallyvar collect </dev/null
check "collect the request" test "$code" -eq 0
cp "$work/out.txt" "$work/request.txt"
run_tallyvar match --tolerate 1 "$work/registered.txt" "$work/request.txt"
check "the request matches the registered machine" test "$code" -eq 0
run_tallyvar licence issue --key "$work/vendor.key" --product "Tallyvar Reports" --days 365 \
  --tolerate 1 -o "$work/licence.txt" "$work/request.txt"
check "issue" test "$code" -eq 0
run_tallyvar licence verify --pub "$work/vendor.pub" --product "Tallyvar Reports" "$work/licence.txt"
check "the licence verifies on this host" test "$code" -eq 0

# The request as it would come from a machine with another MAC.
run_tallyvar read <"$work/request.txt"
sed 's/^host.macaddress=.*/host.macaddress=02005E102030/' "$work/out.txt" >"$work/changed_keys"
run_tallyvar seal <"$work/changed_keys"
cp "$work/out.txt" "$work/changed.txt"
issue_for_changed() {
  rm -f "$work/changed_licence.txt"
  run_tallyvar licence issue --key "$work/vendor.key" --product P --perpetual "$@" \
    -o "$work/changed_licence.txt" "$work/changed.txt"
  check "issue for another MAC $*" test "$code" -eq 0
  run_tallyvar licence verify --pub "$work/vendor.pub" "$work/changed_licence.txt"
}
issue_for_changed
check "another MAC is another machine" test "$code" -eq 25
check "the MAC is named" grep -q '^changed  host.macaddress$' "$work/out.txt"
issue_for_changed --tolerate 1
check "another MAC, one fact tolerated" test "$code" -eq 0
issue_for_changed --tolerate 1 --require macaddress
check "another MAC, tolerated but required" test "$code" -eq 25

finish "all licence checks on this host"
