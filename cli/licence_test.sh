#!/bin/sh
# licence_test.sh RUNNER TALLYVAR
# The licence subcommands as processes: keys that are never overwritten nor
# shown, a passphrase that must fit, issuing that reads the fingerprint as
# `read` does, the verdict's order and exit codes, show, key rotation,
# revocation lists and the clock's mark.
set -u
runner=$1
tallyvar=$2
. "$(dirname "$0")/testing/process_testing.sh"
# The clock's marks go to the scratch folder, never the user's own.
XDG_STATE_HOME=$work/state
export XDG_STATE_HOME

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
expect 32 "another vendor" licence verify --pub "$work/locked.pub" --fingerprint "$work/request.txt" "$work/licence.txt"
check "the licence's key id is named" grep -q "key id $(sed -n 's/^key=//p' "$work/licence.txt") " "$work/err.txt"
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
check "show says once that the signature does not verify" \
  grep -qx "signature does not verify (forged, altered or another vendor's)" "$work/out.txt"
printf 'LICENCE:[\nformat=1\nserial=00\n]\n' >"$work/bad.txt"
expect 20 "show of a non-licence" licence show "$work/bad.txt"

# --- key rotation: a licence names its key; verify holds several ---
expect 0 "keygen prints the key id" licence keygen "$work/new"
new_id=$(sed -n 's/^key id      \([0-9a-f]\{16\}\)$/\1/p' "$work/out.txt")
check "a key id of 16 hex digits" test -n "$new_id"
run licence issue --key "$work/new.key" --product "Tallyvar Reports" --now 20270301-120000 --perpetual \
  -o "$work/new_licence.txt" "$work/request.txt"
expect 0 "show prints the key id" licence show "$work/new_licence.txt"
check "show's key line" grep -qx "term     key=$new_id" "$work/out.txt"
expect 32 "a licence of a key not given" licence verify --pub "$work/vendor.pub" --now 2027-06-01 \
  --fingerprint "$work/request.txt" "$work/new_licence.txt"
check "the unknown key is named" grep -q "key id $new_id" "$work/err.txt"
expect 32 "show --pub of another key's licence" licence show --pub "$work/vendor.pub" "$work/new_licence.txt"
for licence in licence.txt new_licence.txt; do
  expect 0 "both keys given: $licence" licence verify --pub "$work/vendor.pub" --pub "$work/new.pub" \
    --now 2027-06-01 --fingerprint "$work/request.txt" "$work/$licence"
done

# --- revocation lists ---
serial=$(sed -n 's/^serial=//p' "$work/licence.txt")
revoked() { # CODE DESCRIPTION LIST PUB... (verifies licence.txt)
  want=$1 what=$2 list=$3; shift 3
  pubs=""
  for pub in "$@"; do pubs="$pubs --pub $work/$pub"; done
  # shellcheck disable=SC2086
  expect "$want" "$what" licence verify $pubs --revoked "$work/$list" --now 2027-06-01 \
    --fingerprint "$work/request.txt" "$work/licence.txt"
}
expect 0 "revoke" licence revoke --key "$work/vendor.key" -o "$work/revoked.txt" "$serial" "$(printf '%032d' 7)"
check "the list's key line" grep -qx "key=$(sed -n 's/^key=//p' "$work/licence.txt")" "$work/revoked.txt"
revoked 31 "a listed serial is refused" revoked.txt vendor.pub
check "the verdict says revoked" grep -q '^verdict  revoked' "$work/out.txt"
expect 0 "another licence passes the list" licence verify --pub "$work/vendor.pub" --pub "$work/new.pub" \
  --revoked "$work/revoked.txt" --now 2027-06-01 --fingerprint "$work/request.txt" "$work/new_licence.txt"
expect 0 "an empty list" licence revoke --key "$work/vendor.key" -o "$work/empty_list.txt"
revoked 0 "an empty list revokes nothing" empty_list.txt vendor.pub
expect 0 "a list from the new key" licence revoke --key "$work/new.key" -o "$work/new_list.txt" "$serial"
revoked 34 "a list signed by a key not given" new_list.txt vendor.pub
check "the list's key is named" grep -q "key id $new_id" "$work/err.txt"
revoked 31 "the new key's list, both keys given" new_list.txt vendor.pub new.pub
grep -v "^serial=$serial\$" "$work/revoked.txt" >"$work/shortened.txt"
revoked 34 "a serial taken out of the list" shortened.txt vendor.pub
sed 's/^issued=2/issued=1/' "$work/revoked.txt" >"$work/redated.txt"
revoked 34 "a list altered in its date" redated.txt vendor.pub
printf 'REVOKED:[\n]\n' >"$work/broken_list.txt"
revoked 34 "a list that is no list" broken_list.txt vendor.pub
expect 27 "revoke never overwrites without --force" licence revoke --key "$work/vendor.key" -o "$work/revoked.txt"
expect 0 "revoke --list adds to a list" licence revoke --key "$work/vendor.key" --list "$work/revoked.txt" \
  --force -o "$work/revoked.txt" "$(printf '%032d' 3)"
check "the old serials stay, in order" test "$(grep -c '^serial=' "$work/revoked.txt")" -eq 3
check "ascending" sh -c "grep '^serial=' '$work/revoked.txt' | sort -c"
expect 34 "revoke --list of another key's list" licence revoke --key "$work/vendor.key" \
  --list "$work/new_list.txt" -o "$work/merged.txt"
check "nothing written" test ! -e "$work/merged.txt"
expect 64 "a serial in upper case" licence revoke --key "$work/vendor.key" -o "$work/upper.txt" \
  "$(echo "$serial" | tr a-f A-F)"

# --- the clock's mark: $XDG_STATE_HOME/tallyvar natively, the prefix's
# %LOCALAPPDATA%\tallyvar under Wine (which sets that variable itself) ---
run licence issue --key "$work/vendor.key" --product P --days 30 -o "$work/today.txt" "$work/request.txt"
today_serial=$(sed -n 's/^serial=//p' "$work/today.txt")
if [ -z "$runner" ]; then
  mark=$XDG_STATE_HOME/tallyvar/clock-$today_serial
  mark_get() { cat "$mark" 2>/dev/null; }
else
  # The prefix's folder is asked for once and the mark then read and written
  # from this side: every Wine start is dear.
  # shellcheck disable=SC2086
  mark=$($runner cmd /c 'winepath -u %LOCALAPPDATA%\tallyvar' | tr -d '\r')/clock-$today_serial
  mark_get() { tr -d '\r' 2>/dev/null <"$mark"; }
fi
mark_put() { printf '%s\n' "$1" >"$mark"; }
is_time() { mark_get | grep -qx '[0-9]\{8\}-[0-9]\{6\}'; }
clock() { run licence verify --pub "$work/vendor.pub" --fingerprint "$work/request.txt" "$@" "$work/today.txt"; }
expect 0 "--now neither reads nor moves the mark" licence verify --pub "$work/vendor.pub" \
  --now "$(date -u +%Y%m%d-%H%M%S)" --fingerprint "$work/request.txt" "$work/today.txt"
check "no mark after --now" test -z "$(mark_get)"
clock
check "by the clock (exit 0)" test "$code" -eq 0
check "the mark is one time" is_time
later=$(date -u -d '+1 hour' +%Y%m%d-%H%M%S)
mark_put "$later"
clock
check "set back an hour is accepted (exit 0)" test "$code" -eq 0
check "the mark does not move back" test "$(mark_get)" = "$later"
later=$(date -u -d '+25 hours' +%Y%m%d-%H%M%S)
mark_put "$later"
clock
check "set back 25 hours is refused (exit 33)" test "$code" -eq 33
check "both times named" grep -q "^verdict  the clock was set back: now [0-9-]*, but this licence was verified at $later (UTC); " \
  "$work/out.txt"
check "the way out named: the mark's file" grep -q "if that time was wrong (the clock was ahead then) and now is right, remove .*clock-$today_serial, which holds only that time, and verify again$" \
  "$work/out.txt"
clock --json
check "--json of the set-back clock" grep -q '^{"status":"clock-set-back","code":33,' "$work/out.txt"
expect 0 "--now with the mark ahead" licence verify --pub "$work/vendor.pub" --now "$(date -u +%Y%m%d-%H%M%S)" \
  --fingerprint "$work/request.txt" "$work/today.txt"
check "--now leaves the mark" test "$(mark_get)" = "$later"
mark_put "not a time"
clock
check "a damaged mark is no failure (exit 0)" test "$code" -eq 0
check "a damaged mark is named" grep -q "clock-$today_serial: the clock's mark is damaged" "$work/err.txt"
check "the mark is rebuilt" is_time
if [ -z "$runner" ]; then
  printf 'not a time\033[2J\n' >"$mark"
  clock
  check "a damaged mark is named escaped" grep -q "^tallyvar licence verify: warning: .*clock-$today_serial: the clock's mark is damaged" "$work/err.txt"
  head -c 5000 /dev/zero >"$mark"
  clock
  check "a mark too long to be one is damaged too (exit 0)" test "$code" -eq 0
  check "and rebuilt" is_time
fi

# --- marks that cannot be read never turn a check off unnoticed, and are
# never read or written through a link (natively: links, pipes, folders) ---
if [ -z "$runner" ]; then
  rm -f "$mark"
  ln -s /dev/null "$mark"
  clock
  check "a mark that is a link to /dev/null: no failure (exit 0)" test "$code" -eq 0
  check "the link is named, and the mark rebuilt" grep -q "clock-$today_serial: the clock's mark is a symbolic link, which is never followed; it is rebuilt from now" "$work/err.txt"
  check "the link replaced by a file" sh -c "test -f '$mark' && test ! -L '$mark'"
  check "holding the time" is_time
  date -u -d '+40 hours' +%Y%m%d-%H%M%S >"$work/elsewhere"
  rm -f "$mark"
  ln -s "$work/elsewhere" "$mark"
  clock
  check "a link to a time elsewhere is not read (exit 0)" test "$code" -eq 0
  check "nor written through" test "$(cat "$work/elsewhere")" != "$(mark_get)"
  rm -f "$mark"
  mkdir "$mark"
  clock
  check "an empty folder for a mark: no failure (exit 0)" test "$code" -eq 0
  check "the folder is named, and the mark rebuilt" grep -q "clock-$today_serial: the clock's mark was an empty folder; it is rebuilt" "$work/err.txt"
  check "a file now" is_time
  rm -f "$mark"
  mkdir "$mark"
  : >"$mark/kept"
  clock
  check "a folder with a file in it for a mark stops the check (exit 33)" test "$code" -eq 33
  check "named, with the way out" grep -q "clock-$today_serial: the clock's mark is not a file and cannot be removed (a folder with files in it?), so the clock cannot be checked; remove it and run again" "$work/err.txt"
  rm -rf "$mark"
  mkfifo "$mark"
  runner="timeout 20"
  clock
  runner=""
  check "a pipe for a mark is never waited on (exit 0)" test "$code" -eq 0
  check "it is named, and the mark rebuilt" grep -q "clock-$today_serial: the clock's mark is not a file (a pipe, a socket or a device)" "$work/err.txt"
  check "a file now" is_time
fi

# --- an older revocation list replayed: the newest issue time taken per
# key is kept beside the clock's marks ---
expect 0 "an old list revoking nothing" licence revoke --key "$work/vendor.key" --now 2027-01-01 -o "$work/old_list.txt"
expect 0 "a newer list revoking today's licence" licence revoke --key "$work/vendor.key" --now 2027-02-01 \
  -o "$work/newer_list.txt" "$today_serial"
expect 0 "--now takes the old list" licence verify --pub "$work/vendor.pub" --revoked "$work/old_list.txt" \
  --now "$(date -u +%Y%m%d-%H%M%S)" --fingerprint "$work/request.txt" "$work/today.txt"
clock --revoked "$work/newer_list.txt"
check "the newer list revokes (exit 31)" test "$code" -eq 31
expect 0 "--now neither reads the list's mark" licence verify --pub "$work/vendor.pub" --revoked "$work/old_list.txt" \
  --now "$(date -u +%Y%m%d-%H%M%S)" --fingerprint "$work/request.txt" "$work/today.txt"
clock --revoked "$work/old_list.txt"
check "the old list replayed is refused (exit 34)" test "$code" -eq 34
check "both times named" grep -q "old_list.txt: issued 20270101-000000, before the list of key [0-9a-f]* already taken here, issued 20270201-000000 (UTC)" "$work/err.txt"
clock --revoked "$work/old_list.txt" --json
check "--json of the old list" grep -q '^{"status":"revocation-list","code":34,' "$work/out.txt"
clock --revoked "$work/newer_list.txt"
check "the newer list still counts (exit 31)" test "$code" -eq 31

# --- a revocation list that is no plain file is the list's failure (34),
# and a pipe is never waited on ---
if [ -z "$runner" ]; then
  mkfifo "$work/fifo_list.txt"
  mkdir "$work/folder_list.txt"
fi
for list in missing_list.txt fifo_list.txt folder_list.txt; do
  [ -z "$runner" ] || [ "$list" = missing_list.txt ] || continue
  saved=$runner
  runner="timeout 20 $runner"
  revoked 34 "a revocation list: $list" "$list" vendor.pub
  runner=$saved
done

# --- weak public keys: small order, or y at or above the field prime ---
for weak in MCowBQYDK2VwAyEAAQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA= \
            MCowBQYDK2VwAyEAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA= \
            MCowBQYDK2VwAyEA7v///////////////////////////////////////38= \
            MCowBQYDK2VwAyEAxxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA3o=; do
  printf -- '-----BEGIN PUBLIC KEY-----\n%s\n-----END PUBLIC KEY-----\n' "$weak" >"$work/weak.pub"
  expect 26 "verify refuses the weak key $weak" licence verify --pub "$work/weak.pub" \
    --fingerprint "$work/request.txt" "$work/licence.txt"
  check "the weak key is named as such" grep -q 'weak public key' "$work/err.txt"
  expect 26 "show refuses the weak key $weak" licence show --pub "$work/weak.pub" "$work/licence.txt"
done

head -c 16385 /dev/zero | tr '\0' 'k' >"$work/huge.pub"
expect 26 "a key file larger than any key" licence verify --pub "$work/huge.pub" \
  --fingerprint "$work/request.txt" "$work/licence.txt"
check "named by its size, not as a sealed text's codec error" grep -q 'longer than 16384 bytes$' "$work/err.txt"

# --- passphrases: the limit, and one byte past it ---
head -c 4096 /dev/zero | tr '\0' 'p' >"$work/long_phrase"
expect 0 "keygen with a passphrase of 4096 bytes" licence keygen --passphrase-file "$work/long_phrase" "$work/long"
expect 0 "issue with the same 4096 bytes" licence issue --key "$work/long.key" --passphrase-file "$work/long_phrase" \
  --product P --perpetual "$work/request.txt"
printf 'q' >>"$work/long_phrase"
expect 26 "keygen refuses a passphrase of 4097 bytes" licence keygen --passphrase-file "$work/long_phrase" "$work/longer"
check "the limit is named" grep -q 'longer than 4096 bytes' "$work/err.txt"
check "no key is written" test ! -e "$work/longer.key"
expect 26 "issue refuses a passphrase of 4097 bytes" licence issue --key "$work/long.key" \
  --passphrase-file "$work/long_phrase" --product P --perpetual "$work/request.txt"

# --- requests that lack identity facts ---
printf 'host.fpguid={6B29FC40-CA47-1067-B31D-00DD010662DA}\nhost.hostname=WS-0142\n' >"$work/name_only"
run seal <"$work/name_only"
cp "$work/out.txt" "$work/name_only.txt"
sed 's/^host.productkey=.*/host.productkey=n\/a/' "$work/facts" >"$work/unread_key"
run seal <"$work/unread_key"
cp "$work/out.txt" "$work/unread_key.txt"
lacking() { # CODE DESCRIPTION REQUEST ARGS...
  want=$1 what=$2 request=$3; shift 3
  expect "$want" "$what" licence issue --key "$work/vendor.key" --product P --perpetual "$@" "$work/$request"
}
lacking 0 "a request of the host name alone, two facts tolerated" name_only.txt --tolerate 2
check "the warning names the missing facts and what is bound" grep -q \
  '^tallyvar licence issue: warning: the fingerprint lacks host.productkey, host.macaddress; the licence binds host.hostname alone' \
  "$work/err.txt"
lacking 28 "a request of the host name alone, one fact tolerated" name_only.txt --tolerate 1
lacking 28 "a required fact the request lacks" name_only.txt --tolerate 2 --require macaddress
lacking 28 "n/a is no value: the product key is missing" unread_key.txt
lacking 0 "n/a is no value: missing, and tolerated" unread_key.txt --tolerate 1
check "the warning names the unread fact" grep -q 'warning: the fingerprint lacks host.productkey;' "$work/err.txt"
lacking 0 "a complete request gives no warning" request.txt
check "no warning" test "$(grep -c 'warning' "$work/err.txt")" -eq 0

# --- codes and messages ---
usage() { # DESCRIPTION MESSAGE ARGS...
  what=$1 message=$2; shift 2
  expect 64 "$what" "$@"
  check "$what: the message" grep -qF -- "$message" "$work/err.txt"
  check "$what: one message line" test "$(grep -c '^tallyvar ' "$work/err.txt")" -eq 1
}
mkdir "$work/keys"
usage "keygen with an empty prefix" "PREFIX needs a file name" licence keygen ""
usage "keygen with a folder as prefix" "PREFIX needs a file name" licence keygen "$work/keys/"
check "no hidden key files" test -z "$(ls -A "$work/keys")"
usage "an empty --output" "--output needs a value" licence issue --key "$work/vendor.key" --product P \
  --perpetual --output= "$work/request.txt"
usage "an empty --product" "--product needs a value" licence verify --pub "$work/vendor.pub" --product= \
  --fingerprint "$work/request.txt" "$work/licence.txt"
usage "-o twice" "tallyvar licence issue: --output may be given only once" licence issue --key "$work/vendor.key" \
  --product P --perpetual -o "$work/a" -o "$work/b" "$work/request.txt"
usage "--require echoed escaped" "not '\\x1B[31m'" licence issue --key "$work/vendor.key" --product P \
  --perpetual --require "$(printf '\033[31m')" "$work/request.txt"
usage "--now echoed escaped" "not '\\x1B]0;x\\x07'" licence issue --key "$work/vendor.key" --product P \
  --perpetual --now "$(printf '\033]0;x\007')" "$work/request.txt"
usage "--expires echoed escaped" "not '2020-01\\x0A01'" licence issue --key "$work/vendor.key" --product P \
  --expires "$(printf '2020-01\n01')" "$work/request.txt"
usage "verify --now echoed escaped" "not '\\x1B[2J'" licence verify --pub "$work/vendor.pub" \
  --now "$(printf '\033[2J')" --fingerprint "$work/request.txt" "$work/licence.txt"
expect 28 "a licence that expired before it was issued" licence issue --key "$work/vendor.key" --product P \
  --not-before 2019-01-01 --expires 2020-01-01 "$work/request.txt"
expect 28 "a licence that expires before it becomes valid" licence issue --key "$work/vendor.key" --product P \
  --not-before 2031-01-01 --expires 2030-01-01 "$work/request.txt"

# --json: one object for every outcome, failures included. CODE|ARGS.
for row in "9|verify --pub $work/vendor.pub --fingerprint $work/nosuch.txt $work/licence.txt" \
           "9|verify --pub $work/nosuch.pub --fingerprint $work/request.txt $work/licence.txt" \
           "64|verify --pub $work/vendor.pub --now 2027 --fingerprint $work/request.txt $work/licence.txt" \
           "21|verify --pub $work/vendor.pub --fingerprint $work/request.txt $work/altered.txt" \
           "20|show $work/bad.txt" "9|show $work/nosuch.txt" "26|show --pub $work/licence.txt $work/licence.txt"; do
  want=${row%%|*}
  # shellcheck disable=SC2086
  expect "$want" "--json of licence ${row#*|}" licence ${row#*|} --json
  check "one JSON object with the code $want" grep -qx "{\"status\":\"[a-z-]*\",\"code\":$want,.*}" "$work/out.txt"
  check "the object is one line" test "$(wc -l <"$work/out.txt")" -eq 1
done

# Features: each --feature takes NAME[,NAME...], in any order, repeats merged.
for spelling in "--feature b,a" "--feature a,b" "--feature b --feature a" "--feature a,b --feature a"; do
  # shellcheck disable=SC2086
  issue --perpetual $spelling "$work/request.txt"
  check "features $spelling (exit 0)" test "$code" -eq 0
  check "features $spelling: a,b" grep -qx 'features=a,b' "$work/out.txt"
done
for bad in "" "a,,b" ",a" "a," "Export" "a b"; do
  issue --perpetual --feature "$bad" "$work/request.txt"
  check "the feature list '$bad' is refused (exit 64)" test "$code" -eq 64
done

# --- writing never destroys a file ---
cp "$work/licence.txt" "$work/licence.kept"
if [ -z "$runner" ]; then
  # A full disk, as the file-size limit makes one (the signal it sends ignored).
  (ulimit -f 0; trap '' XFSZ; exec "$tallyvar" licence issue --key "$work/vendor.key" --product P --perpetual \
    -o "$work/licence.txt" --force "$work/request.txt") >"$work/out.txt" 2>"$work/err.txt"
  code=$?
  check "a full disk fails the write (exit 11)" test "$code" -eq 11
  check "the old licence is whole" cmp -s "$work/licence.txt" "$work/licence.kept"
  check "nothing is left beside it" test "$(ls "$work" | grep -c '^licence\.txt')" -eq 1
  if [ "$(id -u)" = 0 ]; then
    mknod "$work/device" c 1 3  # a null device of our own
    expect 11 "--force never replaces a device node" licence issue --key "$work/vendor.key" --product P \
      --perpetual -o "$work/device" --force "$work/request.txt"
    check "the device node stays" test -c "$work/device"
  fi
fi
mkdir "$work/folder"
expect 11 "--force never replaces a folder" licence issue --key "$work/vendor.key" --product P --perpetual \
  -o "$work/folder" --force "$work/request.txt"
check "the folder stays" test -d "$work/folder"

# --- the private key never appears in any output ---
for key in vendor.key locked.key; do
  grep -v '^-----' "$work/$key" >"$work/key_lines"
  check "$key appears in no output" test -z "$(grep -Ff "$work/key_lines" "$printed")"
done

finish "all licence command checks"
