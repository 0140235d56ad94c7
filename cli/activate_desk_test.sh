#!/bin/sh
# activate_desk_test.sh RUNNER TALLYVAR NATIVE_TALLYVAR
# activate under wine64 against the real licence desk: NATIVE_TALLYVAR (the
# Linux build of the same sources and sealing settings) keeps a register,
# records what a customer bought and serves the desk on loopback; TALLYVAR
# activates this host with the code. A new machine takes the seat, the same
# machine again takes none, a second order whose one seat another machine
# holds is refused as the desk's seat limit, a mistyped code is refused, and
# the register counts one seat per order.
set -u
runner=$1
tallyvar=$2
native=$3
. "$(dirname "$0")/testing/process_testing.sh"

if [ ! -x "$native" ]; then
  echo "FAILED: no native tallyvar at $native: build the native tree first (scripts/test builds it before win64)"
  exit 1
fi
register=$work/register.sqlite
"$native" licence keygen "$work/vendor" >/dev/null
entitle() { "$native" register entitle --db "$register" --customer "Example Ltd" --product Reports --machines 1 --days 365 2>/dev/null; }
code1=$(entitle)
code2=$(entitle)
check "two orders of one seat each" test -n "$code1" -a -n "$code2"

"$native" register serve --db "$register" --listen 127.0.0.1:0 --key "$work/vendor.key" >"$work/desk.out" 2>"$work/desk.log" &
desk_pid=$!
trap 'kill "$desk_pid" 2>/dev/null; wait "$desk_pid" 2>/dev/null; rm -rf "$work"' EXIT
i=0
while [ ! -s "$work/desk.out" ] && [ "$i" -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
server=$(head -n 1 "$work/desk.out")
check "the desk listens on loopback" sh -c "echo '$server' | grep -q '^http://127.0.0.1:[0-9]*$'"

# A new machine: the order's one seat.
run_tallyvar activate --server "$server" --code "$code1" --pub "$work/vendor.pub" -o "$work/licence.txt"
check "a new machine: exit 0" test "$code" -eq 0
check "a new machine takes the seat" grep -q '^machine  [0-9]* (new), seats 1 of 1 in use$' "$work/out.txt"
check "a new machine: valid here" grep -q '^verdict  valid$' "$work/out.txt"
run_tallyvar licence verify --pub "$work/vendor.pub" --product Reports "$work/licence.txt"
check "the licence written verifies on this host" test "$code" -eq 0

# The same machine again: its licence again, no seat.
run_tallyvar activate --server "$server" --code "$code1" --pub "$work/vendor.pub" -o "$work/licence.txt" --force
check "the same machine again: exit 0" test "$code" -eq 0
check "the same machine again takes no seat" \
  grep -q '^machine  [0-9]* (known: no new seat taken), seats 1 of 1 in use$' "$work/out.txt"

# Another machine holds the second order's seat; this one is refused.
other=$(printf 'host.fpguid={6B29FC40-CA47-1067-B31D-00DD010662DA}\nhost.fpdate=20270301-101500\nhost.hostname=WS-OTHER\nhost.productkey=00330-80000-00000-AA123\nhost.macaddress=02005E102030\n' |
  "$native" seal)
/usr/bin/python3 - "$server" "$other" "$code2" <<'EOF'
import http.client, json, sys, urllib.parse
url = urllib.parse.urlsplit(sys.argv[1])
conn = http.client.HTTPConnection(url.hostname, url.port, timeout=30)
conn.request("POST", "/api/v1/activations", json.dumps({"fingerprint": sys.argv[2], "code": sys.argv[3]}),
             {"Content-Type": "application/json"})
assert conn.getresponse().status == 200
EOF
check "another machine takes the second order's seat" test "$?" -eq 0
rm -f "$work/refused.txt"
run_tallyvar activate --server "$server" --code "$code2" -o "$work/refused.txt"
check "the seat limit: exit 51" test "$code" -eq 51
check "the seat limit: the desk's reason" grep -q "^tallyvar activate: the licence desk refused: seat-limit (HTTP 409); the desk says '" "$work/err.txt"
check "the seat limit: no file" test ! -e "$work/refused.txt"

# A code with a character mistyped: its check character does not fit.
first=$(printf '%.1s' "$code1")
if [ "$first" = A ]; then mistyped=B${code1#?}; else mistyped=A${code1#?}; fi
run_tallyvar activate --server "$server" --code "$mistyped" -o "$work/refused.txt"
check "a mistyped code: exit 51" test "$code" -eq 51
check "a mistyped code: the desk's reason" grep -q "refused: code (HTTP 422)" "$work/err.txt"
check "no message shows a code" test "$(grep -cF -e "$code1" -e "$code2" -e "$mistyped" "$work/err.txt" "$work/desk.log" | awk -F: '{s += $NF} END {print s}')" -eq 0

# The register agrees: one seat used of each order.
"$native" register entitlements --db "$register" --json >"$work/entitlements.json"
check "the register counts one seat of each order" /usr/bin/python3 -c '
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
assert len(rows) == 2 and all(r["seats_used"] == 1 for r in rows), rows' "$work/entitlements.json"

kill "$desk_pid"
wait "$desk_pid"
check "the desk stops on SIGTERM with exit 0" test "$?" -eq 0
finish "activate against a live desk"
