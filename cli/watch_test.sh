#!/bin/sh
# watch_test.sh RUNNER TALLYVAR
# "tallyvar watch" with standard input closed at once: it reports that it is
# watching, stops cleanly and exits 0.
set -u
runner=$1
tallyvar=$2
. "$(dirname "$0")/testing/process_testing.sh"
stamp='[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'

run_tallyvar watch </dev/null
check "watch exits 0" test "$code" -eq 0
check "watch says it is watching" grep -q "^$stamp watching address changes and conflicts" "$work/out.txt"
check "watch stops cleanly" test -n "$(tail -n 1 "$work/out.txt" | grep "^$stamp stopped\$")"

run_tallyvar --help
check "--help lists watch" grep -q "^  watch " "$work/out.txt"

finish "watch process tests"
