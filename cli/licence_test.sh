#!/bin/sh
# licence_test.sh RUNNER TALLYVAR
# The licence subcommands as processes: keys that are never overwritten nor
# shown, a passphrase that must fit, issuing that reads the fingerprint as
# `read` does, the verdict's order and exit codes, and show.
set -u
runner=$1
tallyvar=$2
. "$(dirname "$0")/testing/process_testing.sh"

# Everything any command printed, to look for the private key in at the end.
printed="$work/printed"
: >"$printed"
run() {
  run_tallyvar "$@"
  cat "$work/out.txt" "$work/err.txt" >>"$printed"
}
expect() { # CODE DESCRIPTION ARGS...
  want=$1 what=$2; shift 2
  run "$@"
  check "$what (exit $want)" test "$code" -eq "$want"
}

printf 'host.fpguid={6B29FC40-CA47-1067-B31D-00DD010662DA}\nhost.fpdate=20270301-101500\nhost.hostname=WS-0142\nhost.productkey=00330-80000-00000-AA123\nhost.macaddress=001A2B3C4D5E\n' \
  >"$work/facts"
run seal <"$work/facts"
cp "$work/out.txt" "$work/request.txt"
sed 's/^host.macaddress=.*/host.macaddress=02005E102030/' "$work/facts" >"$work/other_facts"
run seal <"$work/other_facts"
cp "$work/out.txt" "$work/other.txt"

# --- keys ---
expect 0 "keygen" licence keygen "$work/vendor"
if [ -z "$runner" ]; then
  check "the private key is its owner's alone" test "$(stat -c %a "$work/vendor.key")" = 600
fi
check "a PKCS#8 private key" grep -q '^-----BEGIN PRIVATE KEY-----$' "$work/vendor.key"
check "a public key" grep -q '^-----BEGIN PUBLIC KEY-----$' "$work/vendor.pub"
cp "$work/vendor.key" "$work/vendor.key.before"
cp "$work/vendor.pub" "$work/vendor.pub.before"
expect 27 "keygen never overwrites a key pair" licence keygen "$work/vendor"
rm "$work/vendor.pub"
cp "$work/vendor.pub.before" "$work/vendor.pub.kept"
expect 27 "keygen never overwrites the private key alone" licence keygen "$work/vendor"
check "the keys are unchanged" cmp -s "$work/vendor.key" "$work/vendor.key.before"
check "no half pair is left" test ! -e "$work/vendor.pub"
cp "$work/vendor.pub.kept" "$work/vendor.pub"

printf 'right horse battery\n' >"$work/phrase"
printf 'wrong horse battery\n' >"$work/wrong"
expect 0 "keygen with a passphrase" licence keygen --passphrase-file "$work/phrase" "$work/locked"
check "the key is encrypted" grep -q 'ENCRYPTED PRIVATE KEY' "$work/locked.key"
expect 26 "the encrypted key without its passphrase" licence issue --key "$work/locked.key" \
  --product P --perpetual "$work/request.txt"
check "the error says the key is encrypted" grep -q 'encrypted' "$work/err.txt"
expect 26 "a wrong passphrase" licence issue --key "$work/locked.key" --passphrase-file "$work/wrong" \
  --product P --perpetual "$work/request.txt"
check "the error names the wrong passphrase" grep -q 'passphrase does not decrypt' "$work/err.txt"
expect 0 "the right passphrase" licence issue --key "$work/locked.key" --passphrase-file "$work/phrase" \
  --product P --perpetual "$work/request.txt"
expect 26 "a public key to sign with" licence issue --key "$work/vendor.pub" --product P --perpetual \
  "$work/request.txt"
expect 64 "a passphrase on the command line" licence keygen --passphrase "x" "$work/other"

# --- issue: the fingerprint is read as `read` reads it ---
printf 'not a fingerprint\n' >"$work/garbage"
: >"$work/empty"
{ printf 'FINGERPRINT:[\r\n'; cat "$work/request.txt"; printf ']\r\n'; } >"$work/window.txt"
for input in garbage empty window.txt missing; do
  run read <"$work/$input" 2>/dev/null
  [ -e "$work/$input" ] || code=9
  read_code=$code
  run licence issue --key "$work/vendor.key" --product P --perpetual "$work/$input"
  check "issue reads $input as read does ($read_code)" test "$code" -eq "$read_code"
done
expect 64 "no expiry given" licence issue --key "$work/vendor.key" --product P "$work/request.txt"
expect 64 "two expiries given" licence issue --key "$work/vendor.key" --product P --perpetual --days 3 \
  "$work/request.txt"
expect 28 "a holder the format cannot carry" licence issue --key "$work/vendor.key" --product P \
  --holder " padded" --perpetual "$work/request.txt"
issue() { run licence issue --key "$work/vendor.key" --product "Tallyvar Reports" --now 20270301-120000 "$@"; }
issue --expires 2028-02-29 --tolerate 1 --feature export -o "$work/licence.txt" "$work/request.txt"
check "issue -o" test "$code" -eq 0
issue --days 30 -o "$work/licence.txt" "$work/request.txt"
check "issue never overwrites without --force" test "$code" -eq 27
check "the licence is not overwritten" grep -q '^expires=20280229-235959$' "$work/licence.txt"
issue --expires 2028-02-29 -o "$work/licence.txt" --force "$work/request.txt"
check "issue --force" test "$code" -eq 0
# A time is that very second, where a day is all of it.
issue --not-before 20270302-080000 --expires 20270401-120000 -o "$work/timed.txt" "$work/request.txt"
check "issue with times" test "$code" -eq 0
check "--not-before takes a time" grep -qx 'notbefore=20270302-080000' "$work/timed.txt"
check "--expires takes a time" grep -qx 'expires=20270401-120000' "$work/timed.txt"
issue --expires 2027-02-29 "$work/request.txt"
check "--expires on a day that does not exist" test "$code" -eq 64
check "--expires names the day" grep -qx "tallyvar licence issue: --expires: 2027-02-29 is not a date" "$work/err.txt"

# --- verify: each failure with its code, in order ---
verify() { run licence verify --pub "$work/vendor.pub" "$@"; }
verify --now 20270601-000000 --fingerprint "$work/request.txt" "$work/licence.txt"
check "valid" test "$code" -eq 0
check "the terms are printed" grep -q '^term     product=Tallyvar Reports$' "$work/out.txt"
check "the verdict is printed" grep -q '^verdict  valid$' "$work/out.txt"
sed 's/^product=.*/product=Tallyvar Reportz/' "$work/licence.txt" >"$work/altered.txt"
printf 'LICENCE:[\nformat=1\n]\n' >"$work/short.txt"
expect 20 "not a licence" licence verify --pub "$work/vendor.pub" --fingerprint "$work/request.txt" "$work/short.txt"
check "nothing on standard output" test ! -s "$work/out.txt"
expect 21 "altered" licence verify --pub "$work/vendor.pub" --fingerprint "$work/request.txt" "$work/altered.txt"
check "nothing of an altered licence shown" test ! -s "$work/out.txt"
expect 21 "another vendor" licence verify --pub "$work/locked.pub" --fingerprint "$work/request.txt" "$work/licence.txt"
verify --product Other --now 20270601-000000 --fingerprint "$work/request.txt" "$work/licence.txt"
check "another product" test "$code" -eq 22
verify --now 20270301-115959 --fingerprint "$work/request.txt" "$work/licence.txt"
check "one second early" test "$code" -eq 23
verify --now 20280229-235959 --fingerprint "$work/request.txt" "$work/licence.txt"
check "its last second (a leap day)" test "$code" -eq 0
verify --now 20280301-000000 --fingerprint "$work/request.txt" "$work/licence.txt"
check "one second late" test "$code" -eq 24
check "the dates are named" grep -q '^verdict  expired: valid until 20280229-235959, now 20280301-000000' "$work/out.txt"
verify --now 20270601-000000 --fingerprint "$work/other.txt" "$work/licence.txt"
check "another machine" test "$code" -eq 25
check "the MAC is named" grep -q '^changed  host.macaddress$' "$work/out.txt"
verify --json --now 20270601-000000 --fingerprint "$work/other.txt" "$work/licence.txt"
check "--json keeps the code" test "$code" -eq 25
check "the JSON verdict" grep -q '^{"status":"licence-machine","code":25,' "$work/out.txt"
# Every date option takes a day or a time; a day that does not exist is
# named.
expect 0 "--now as a day" licence verify --pub "$work/vendor.pub" --now 2027-06-01 \
  --fingerprint "$work/request.txt" "$work/licence.txt"
expect 64 "--now that is no date" licence verify --pub "$work/vendor.pub" --now 2027-06-31 \
  --fingerprint "$work/request.txt" "$work/licence.txt"
check "--now names the day that does not exist" grep -qx "tallyvar licence verify: --now: 2027-06-31 is not a date" \
  "$work/err.txt"

# --- show ---
expect 0 "show" licence show "$work/licence.txt"
check "show says the signature was not checked" grep -q '^signature not checked' "$work/out.txt"
expect 0 "show --pub" licence show --pub "$work/vendor.pub" "$work/licence.txt"
check "show --pub checks" grep -q '^signature valid$' "$work/out.txt"
expect 21 "show --pub of an altered licence" licence show --pub "$work/vendor.pub" "$work/altered.txt"
printf 'LICENCE:[\nformat=1\nserial=00\n]\n' >"$work/bad.txt"
expect 20 "show of a non-licence" licence show "$work/bad.txt"

# --- the private key never appears in any output ---
for key in vendor.key locked.key; do
  grep -v '^-----' "$work/$key" >"$work/key_lines"
  check "$key appears in no output" test -z "$(grep -Ff "$work/key_lines" "$printed")"
done

finish "all licence command checks"
