#!/bin/sh
# activate_test.sh RUNNER TALLYVAR ACTIVATE CANNED_DESK
# The C example of activation against the library it was built with. On
# Windows (RUNNER is the Wine launcher), over real HTTP on loopback against a
# stand-in desk (CANNED_DESK, cli/testing/canned_desk.py): a licence for this
# host is valid and handed over whole; one for another product is the
# verdict; a refusal gives the desk's name and words; no desk, no answer.
# Elsewhere the call says it is not in this build.
set -u
runner=$1
tallyvar=$2
example=$3
canned_desk=$4
. "$(dirname "$0")/../../scripts/check-kit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
code=0
# shellcheck disable=SC2086
run() { $runner "$@" >"$work/out" 2>"$work/err"; code=$?; tr -d '\r' <"$work/out" >"$work/out.txt"; }
check_context() { echo "  exit $code:"; sed 's/^/    /' "$work/out.txt" "$work/err"; }

run "$tallyvar" licence keygen "$work/vendor"
if [ -z "$runner" ]; then
  run "$example" "$work/vendor.pub" Reports http://127.0.0.1:9 CODE
  check "not in this build: exit 2" test "$code" -eq 2
  check "not in this build: said" grep -q "not in this build" "$work/err"
  finish "the C activation example (not in this build)"
fi

. "$(dirname "$canned_desk")/canned_desk.sh"
start_canned_desk "$canned_desk"
licence_answer() {  # CODE LICENCE-FILE
  /usr/bin/python3 -c 'import json,sys; print(json.dumps({"licence": open(sys.argv[1]).read(), "machine": 4, "verdict": "new", "changed": [], "seats_used": 1, "seats": 2}))' \
    "$2" >"$desk/$1.body"
}

run "$tallyvar" collect </dev/null
cp "$work/out.txt" "$work/request.txt"
run "$tallyvar" licence issue --key "$work/vendor.key" --product Reports --days 30 -o "$work/licence.txt" "$work/request.txt"
licence_answer GOOD "$work/licence.txt"
run "$example" "$work/vendor.pub" Reports "$server" GOOD
check "valid: exit 0" test "$code" -eq 0
check "valid: the verdict" grep -qx "licence: valid" "$work/out.txt"
check "valid: the desk's judgement" grep -qx "machine: 4 (new), seats 1 of 2" "$work/out.txt"
tail -n +3 "$work/out.txt" >"$work/handed.txt"
check "valid: the licence handed over whole" cmp "$work/licence.txt" "$work/handed.txt"

run "$example" "$work/vendor.pub" Accounts "$server" GOOD
check "another product: exit 1" test "$code" -eq 1
check "another product: the verdict" grep -qx "licence: a licence for another product" "$work/out.txt"

printf '409' >"$desk/FULL.status"
printf '{"error":"seat-limit","message":"every seat is in use\\u001b[2J"}' >"$desk/FULL.body"
run "$example" "$work/vendor.pub" Reports "$server" FULL
check "refused: exit 1" test "$code" -eq 1
check "refused: the desk's name and words" grep -qx "refused: seat-limit: every seat is in use?\[2J" "$work/out.txt"

printf '<html>proxy</html>' >"$desk/HTML.body"
printf '502' >"$desk/HTML.status"
run "$example" "$work/vendor.pub" Reports "$server" HTML
check "not the desk's answer: exit 2" test "$code" -eq 2
check "not the desk's answer: said" grep -q "answer is not one it gives" "$work/err"

closed=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
run "$example" "$work/vendor.pub" Reports "http://127.0.0.1:$closed" GOOD
check "no desk: exit 2" test "$code" -eq 2
check "no desk: said" grep -q "could not be reached" "$work/err"

run "$example" "$work/vendor.pub" Reports "ftp://127.0.0.1" GOOD
check "not a desk's URL: exit 2" test "$code" -eq 2
check "not a desk's URL: an argument" grep -q "out of range" "$work/err"

finish "the C activation example against a stand-in desk"
