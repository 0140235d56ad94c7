#!/bin/sh
# activate_test.sh RUNNER TALLYVAR
# activate over real HTTP on loopback, against a stand-in desk that answers
# what each case prepared (testing/canned_desk.py, chosen by the code): the
# request it sends, a licence kept, and every way the desk can fail it
# (refused, unreachable, an answer too large, not JSON, a redirect, a
# licence that does not read or does not hold here). Each failure writes no
# file, says why on one line, and never shows the code.
set -u
runner=$1
tallyvar=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
# Some runs change folder: the runner's program by its absolute path too.
case $runner in "" | /*) ;; *) runner="$PWD/$runner" ;; esac
here=$(cd "$(dirname "$0")" && pwd)
. "$here/testing/process_testing.sh"

. "$here/testing/canned_desk.sh"
start_canned_desk "$here/testing/canned_desk.py"

# The desk's answers. json_text FILE: FILE's bytes as one JSON string.
json_text() { /usr/bin/python3 -c 'import json,sys; print(json.dumps(open(sys.argv[1]).read()))' "$1"; }
answer() {  # CODE STATUS BODY
  printf '%s' "$2" >"$desk/$1.status"
  printf '%s' "$3" >"$desk/$1.body"
}
licence_answer() {  # CODE LICENCE-FILE
  answer "$1" 200 "{\"licence\":$(json_text "$2"),\"machine\":7,\"verdict\":\"known\",\"changed\":[{\"fact\":\"host.macaddress\",\"before\":\"001A2B3C4D5E\",\"after\":\"02005E102030\"}],\"seats_used\":2,\"seats\":3,\"serial\":\"ignored\"}"
}

# Licences for this host, for another machine, and from another vendor.
run_tallyvar licence keygen "$work/vendor"
run_tallyvar licence keygen "$work/other"
run_tallyvar collect </dev/null
check "collect" test "$code" -eq 0
cp "$work/out.txt" "$work/request.txt"
run_tallyvar licence issue --key "$work/vendor.key" --product P --days 30 -o "$work/host.lic" "$work/request.txt"
run_tallyvar licence issue --key "$work/other.key" --product P --days 30 -o "$work/other.lic" "$work/request.txt"
run_tallyvar read <"$work/request.txt"
cp "$work/out.txt" "$work/host_keys.txt"
sed 's/^host.hostname=.*/host.hostname=ANOTHER-PC/' "$work/host_keys.txt" >"$work/another_keys"
run_tallyvar seal <"$work/another_keys"
cp "$work/out.txt" "$work/another.txt"
run_tallyvar licence issue --key "$work/vendor.key" --product P --days 30 -o "$work/another.lic" "$work/another.txt"
check "the test's licences" test -s "$work/host.lic" -a -s "$work/other.lic" -a -s "$work/another.lic"

# --- A licence kept ---------------------------------------------------------
licence_answer S3CRET-HOST "$work/host.lic"
run_tallyvar activate --server "$server/" --code S3CRET-HOST --pub "$work/vendor.pub" -o "$work/app.lic"
check "activate: exit 0" test "$code" -eq 0
check "activate: the licence written as sent" cmp "$work/host.lic" "$work/app.lic"
check "activate: what the desk judged" same "machine  7 (known: no new seat taken), seats 2 of 3 in use
changed  host.macaddress 001A2B3C4D5E -> 02005E102030" "$(sed -n 1,2p "$work/out.txt")"
check "activate: the verdict and the file" grep -q '^verdict  valid$' "$work/out.txt"
check "activate: the file named" same "licence  $work/app.lic" "$(tail -n 1 "$work/out.txt")"
check "activate: nothing on standard error" test ! -s "$work/err.txt"
check "the request: a JSON POST to the API" same "POST /api/v1/activations application/json" \
  "$(tail -n 1 "$desk/requests.log")"
# The request's fingerprint is this host's, as the window frames it.
/usr/bin/python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); assert sorted(r) == ["code","fingerprint"], r; assert r["code"] == "S3CRET-HOST"; assert r["fingerprint"].startswith("FINGERPRINT:[\r\n"); open(sys.argv[2],"w").write(r["fingerprint"])' \
  "$desk/request.json" "$work/sent.txt"
check "the request holds the code and the framed fingerprint" test "$?" -eq 0
run_tallyvar read <"$work/sent.txt"
check "the fingerprint sent reads" test "$code" -eq 0
check "the fingerprint sent is this host's" same "$(grep -v '^host.fp' "$work/host_keys.txt")" \
  "$(grep -v '^host.fp' "$work/out.txt")"

# A desk under a path; the default file name in the current folder; an
# existing file kept unless --force, and then the desk is not even asked.
mkdir "$work/cwd"
(cd "$work/cwd" && $runner "$tallyvar" activate --server "$server/desk" --code S3CRET-HOST >/dev/null 2>&1)
check "a desk's path goes before the API's" same "POST /desk/api/v1/activations application/json" \
  "$(tail -n 1 "$desk/requests.log")"
(cd "$work/cwd" && $runner "$tallyvar" activate --server "$server" --code S3CRET-HOST >/dev/null 2>&1)
check "the default file is licence.txt" cmp "$work/host.lic" "$work/cwd/licence.txt"
echo "kept" >"$work/kept.lic"
asked=$(wc -l <"$desk/requests.log")
run_tallyvar activate --server "$server" --code S3CRET-HOST -o "$work/kept.lic"
check "an existing file: exit 27" test "$code" -eq 27
check "an existing file is kept" same "kept" "$(cat "$work/kept.lic")"
check "an existing file: the desk is not asked" test "$(wc -l <"$desk/requests.log")" -eq "$asked"
run_tallyvar activate --server "$server" --code S3CRET-HOST -o "$work/kept.lic" --force
check "--force replaces it" cmp "$work/host.lic" "$work/kept.lic"

# --- Failures -------------------------------------------------------------
# CASE CODE EXIT PATTERN [OPTIONS...]: exit EXIT, PATTERN (a fixed string)
# on the one line of standard error, no file, and the code nowhere.
fails() {
  name=$1 activation=$2 want=$3 pattern=$4
  shift 4
  rm -f "$work/failed.lic"
  run_tallyvar activate --code "$activation" -o "$work/failed.lic" "$@"
  check "$name: exit $want" test "$code" -eq "$want"
  check "$name: no file" test ! -e "$work/failed.lic"
  check "$name: says why" grep -qF -- "$pattern" "$work/err.txt"
  check "$name: in our words" grep -q '^tallyvar activate: ' "$work/err.txt"
  lines=1
  [ "$want" -ne 64 ] || lines=2  # and "Try 'tallyvar activate --help'."
  check "$name: on one line" test "$(wc -l <"$work/err.txt")" -eq "$lines"
  check "$name: nothing on standard output" test ! -s "$work/out.txt"
  check "$name: the code never shown" test "$(grep -cF -- "$activation" "$work/err.txt")" -eq 0
}

# The desk's own message may try anything; it is quoted, escaped.
answer S3CRET-FULL 409 '{"error":"seat-limit","message":"every seat is in use\nverdict  valid\u001b[2J"}'
fails "refused" S3CRET-FULL 51 "refused: seat-limit (HTTP 409); the desk says 'every seat is in use\\x0Averdict  valid\\x1B[2J'" \
  --server "$server"
fails "an unknown code" S3CRET-NONE 51 "refused: no-record (HTTP 404)" --server "$server"
answer S3CRET-PROXY 502 '<html><body>Bad gateway</body></html>'
fails "a proxy's page" S3CRET-PROXY 52 "HTTP status 502 without the desk's JSON object" --server "$server"
answer S3CRET-CUT 200 '{"licence":"LICENCE:[\n'
fails "a cut answer" S3CRET-CUT 52 "HTTP status 200 without the desk's JSON object" --server "$server"
/usr/bin/python3 -c 'import sys; sys.stdout.write("{\"licence\":\"" + "x" * 70000 + "\"}")' >"$desk/S3CRET-HUGE.body"
fails "an answer too large" S3CRET-HUGE 52 "larger than 64 KiB" --server "$server"
answer S3CRET-MOVED 307 '{}'
fails "a redirect not followed" S3CRET-MOVED 52 "HTTP status 307 is no answer the desk gives" --server "$server"
check "a redirect not followed: nothing asked of its target" test "$(grep -c elsewhere "$desk/requests.log")" -eq 0
answer S3CRET-JUNK 200 '{"licence":"LICENCE:[\nnonsense\n]\n","machine":1,"verdict":"new","changed":[],"seats_used":1,"seats":1}'
fails "a licence that does not read" S3CRET-JUNK 20 "the licence the desk sent cannot be read" --server "$server"
licence_answer S3CRET-OTHER "$work/other.lic"
fails "another vendor's licence, with --pub" S3CRET-OTHER 32 "does not hold here: signed by a key this verifier does not hold" \
  --server "$server" --pub "$work/vendor.pub"
licence_answer S3CRET-ANOTHER "$work/another.lic"
fails "another machine's licence, with --pub" S3CRET-ANOTHER 25 "does not hold here: a licence for another machine" \
  --server "$server" --pub "$work/vendor.pub"

# Nothing listens on a port the system just gave and took back.
closed=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
fails "no desk listening" S3CRET-HOST 50 "cannot reach the licence desk at 'http://127.0.0.1:$closed'" \
  --server "http://127.0.0.1:$closed"

# Mistakes found before anything is sent: usage errors, the desk not asked.
asked=$(wc -l <"$desk/requests.log")
fails "another scheme" S3CRET-HOST 64 "--server: the server's URL starts with http:// or https://" --server "ftp://127.0.0.1"
rm -f "$work/failed.lic"
run_tallyvar activate --server "http://user:pa55word@127.0.0.1:1" --code S3CRET-HOST -o "$work/failed.lic"
check "a password in the URL: a usage error" test "$code" -eq 64
check "a password in the URL: not shown" test "$(grep -c pa55word "$work/err.txt")" -eq 0
fails "a code with a space" "S3CRET HOST" 64 "--code: the activation code holds a space" --server "$server"
check "mistakes: the desk not asked" test "$(wc -l <"$desk/requests.log")" -eq "$asked"

finish "activate against a stand-in desk on loopback"
