#!/bin/sh
# match_collect_test.sh RUNNER TALLYVAR
# Two fingerprints collected on this machine match; the second with another
# MAC does not, unless one changed fact is tolerated, and not when the MAC is
# required. Each run's own facts (GUID, date) differ and must not count.
set -u
runner=$1
tallyvar=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

tv() { # args... (stdin passed on); leaves code, out.txt
  # shellcheck disable=SC2086
  $runner "$tallyvar" "$@" >"$work/out" 2>"$work/err"
  code=$?
  tr -d '\r' <"$work/out" >"$work/out.txt"
}

expect() { # description expected-code
  if [ "$code" -ne "$2" ]; then
    echo "FAILED: $1: exit $code, expected $2"
    sed 's/^/    /' "$work/out.txt" "$work/err"
    failures=$((failures + 1))
  fi
}

tv collect </dev/null
expect "first collect" 0
cp "$work/out.txt" "$work/first"
tv collect </dev/null
expect "second collect" 0
cp "$work/out.txt" "$work/second"

tv match --max-age 1 "$work/first" "$work/second" </dev/null
expect "two collects on this machine match (within a day)" 0
if grep -q '^request' "$work/out.txt"; then
  echo "FAILED: two collects were taken for the same request"
  failures=$((failures + 1))
fi

tv read <"$work/second"
expect "read the second fingerprint" 0
grep -q '^host.macaddress=' "$work/out.txt" || { echo "FAILED: no host.macaddress"; exit 1; }
sed 's/^host.macaddress=.*/host.macaddress=02-00-5E-10-20-30/' "$work/out.txt" >"$work/changed_keys"
tv seal <"$work/changed_keys"
expect "seal the changed MAC" 0
cp "$work/out.txt" "$work/changed"

tv match "$work/first" "$work/changed" </dev/null
expect "another MAC" 1
grep -q '^changed  host.macaddress=' "$work/out.txt" || {
  echo "FAILED: the MAC is not shown as changed"; failures=$((failures + 1)); }
tv match --tolerate 1 "$work/first" "$work/changed" </dev/null
expect "another MAC, one fact tolerated" 0
tv match --tolerate 1 --require macaddress "$work/first" "$work/changed" </dev/null
expect "another MAC, tolerated but required" 1

[ "$failures" -eq 0 ] && echo "all collect-and-match checks passed"
[ "$failures" -eq 0 ]
