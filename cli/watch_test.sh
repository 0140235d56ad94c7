#!/bin/sh
# watch_test.sh RUNNER TALLYVAR
# "tallyvar watch" with standard input closed at once: it reports that it is
# watching, stops cleanly and exits 0.
set -eu
runner=$1
tallyvar=$2
out=$($runner "$tallyvar" watch </dev/null | tr -d '\r') || { echo "watch_test: exit $?" >&2; exit 1; }
stamp='[0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
echo "$out" | grep -q "^$stamp watching address changes and conflicts" || { echo "watch_test: no start line in:" >&2; echo "$out" >&2; exit 1; }
echo "$out" | tail -n 1 | grep -q "^$stamp stopped$" || { echo "watch_test: not stopped cleanly:" >&2; echo "$out" >&2; exit 1; }
help=$($runner "$tallyvar" --help | tr -d '\r')
echo "$help" | grep -q "^  watch " || { echo "watch_test: watch missing from --help" >&2; exit 1; }
echo "$out"
