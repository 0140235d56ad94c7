#!/bin/sh
# check_licence_test.sh RUNNER TALLYVAR CHECK_LICENCE
# The C example against the library it was built with, on a licence issued
# now by the tallyvar of the same build: valid with its terms, refused for
# another product and another machine, and no verdict without the key. On
# Windows (RUNNER is the Wine launcher) also against this host's own facts,
# naming the adapter whose MAC matched.
set -u
runner=$1
tallyvar=$2
example=$3
. "$(dirname "$0")/../../scripts/check-kit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
code=0
# shellcheck disable=SC2086
run() { $runner "$@" >"$work/out" 2>"$work/err"; code=$?; tr -d '\r' <"$work/out" >"$work/out.txt"; }
check_context() { echo "  exit $code:"; sed 's/^/    /' "$work/out.txt" "$work/err"; }
has() { grep -qx "$1" "$work/out.txt"; }

facts='host.fpguid={6B29FC40-CA47-1067-B31D-00DD010662DA}
host.hostname=WS-0142
host.productkey=00330-80000-00000-AA123
host.macaddress=001A2B3C4D5E'
run "$tallyvar" licence keygen "$work/vendor"
run "$tallyvar" seal <<EOF2
$facts
EOF2
cp "$work/out.txt" "$work/request.txt"
run "$tallyvar" seal <<EOF2
$(printf '%s\n' "$facts" | sed 's/^host.macaddress=.*/host.macaddress=02005E102030/')
EOF2
cp "$work/out.txt" "$work/other.txt"
run "$tallyvar" licence issue --key "$work/vendor.key" --product Reports --holder "Example Ltd" --feature export \
  --perpetual -o "$work/licence.txt" "$work/request.txt"
check "a licence is issued" test "$code" -eq 0

run "$example" "$work/vendor.pub" "$work/licence.txt" Reports "$work/request.txt"
check "valid (exit 0)" test "$code" -eq 0
check "valid: the verdict" has "licence: valid"
check "valid: the customer" has "customer: Example Ltd"
check "valid: never expires" has "expires: never"
check "valid: the feature" has "feature export: yes"
check "valid: the MAC is the same" has "fact: host.macaddress same"

run "$example" "$work/vendor.pub" "$work/licence.txt" Audit "$work/request.txt"
check "another product (exit 1)" test "$code" -eq 1
check "another product: the verdict" has "licence: a licence for another product"
check "another product: no feature" has "feature export: no"

run "$example" "$work/vendor.pub" "$work/licence.txt" Reports "$work/other.txt"
check "another machine (exit 1)" test "$code" -eq 1
check "another machine: the MAC differs" has "fact: host.macaddress differs"

run "$example" "$work/missing.pub" "$work/licence.txt" Reports "$work/request.txt"
check "no key file: no verdict (exit 2)" test "$code" -eq 2
check "no key file: said so" grep -q "^check_licence: the file does not exist or cannot be read" "$work/err"

if [ -n "$runner" ]; then
  # This host's fingerprint, a licence for it, checked against the host.
  run "$tallyvar" collect </dev/null
  cp "$work/out.txt" "$work/host.txt"
  run "$tallyvar" licence issue --key "$work/vendor.key" --product Reports --days 30 -o "$work/host.lic" \
    "$work/host.txt"
  run "$example" "$work/vendor.pub" "$work/host.lic" Reports
  check "this host (exit 0)" test "$code" -eq 0
  check "this host: the adapter whose MAC matched" grep -qE '^adapter: interface [0-9]+, MAC [0-9A-F]{12}$' \
    "$work/out.txt"
else
  run "$example" "$work/vendor.pub" "$work/licence.txt" Reports
  check "this host's facts: Windows only (exit 2)" test "$code" -eq 2
fi
finish check_licence_test
