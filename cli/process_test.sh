#!/bin/sh
# process_test.sh RUNNER TALLYVAR
# Runs the tallyvar executable as a real process (through RUNNER, e.g. a Wine
# launcher, when not empty) and checks standard input and output, standard
# error and exit codes. Line ends are compared without '\r'.
set -u
runner=$1
tallyvar=$2
. "$(dirname "$0")/testing/process_testing.sh"

run() { # stdin-file args...
  input=$1; shift
  run_tallyvar "$@" <"$input"
}

printf 'host.hostname=WS-01\nhost.macaddress=00-1A-2B-3C-4D-5E\nempty=\nweird=a=b\n' >"$work/pairs"

run "$work/pairs" seal
check "seal exits 0" test "$code" -eq 0
check "seal prints one line" test "$(wc -l <"$work/out.txt")" -eq 1
check "seal writes nothing to stderr" test ! -s "$work/err.txt"
cp "$work/out.txt" "$work/sealed"

run "$work/sealed" read
check "read exits 0" test "$code" -eq 0
check "read prints the pairs back" cmp -s "$work/out.txt" "$work/pairs"

{ printf 'FINGERPRINT:[\r\n'; cat "$work/sealed"; printf ']\r\n'; } >"$work/window"
run "$work/window" read
check "read takes the window's three lines" cmp -s "$work/out.txt" "$work/pairs"

# CRLF line ends and a Ctrl-Z byte in a value: input is taken as bytes.
printf 'a=x\032y\r\nb=2\r\n' >"$work/crlf"
run "$work/crlf" seal
cp "$work/out.txt" "$work/sealed_crlf"
run "$work/sealed_crlf" read
printf 'a=x\\x1Ay\nb=2\n' >"$work/crlf_expected"
check "seal keeps bytes and drops CR line ends" cmp -s "$work/out.txt" "$work/crlf_expected"

# What read prints seals back to the same text: escapes included.
run "$work/out.txt" seal
check "read output seals back to the same text" cmp -s "$work/out.txt" "$work/sealed_crlf"

# Batch reading: one result per text line, exit 10 when one fails.
{ cat "$work/sealed"; printf '\nNOT A SEALED TEXT\n'; } >"$work/batch"
run "$work/batch" read --each
check "read --each exits 10 when a text fails" test "$code" -eq 10
check "read --each reports the bad text" grep -qx "text 3: error 2 Codec Error" "$work/out.txt"
check "read --each prints the good text's keys" grep -qx "host.hostname=WS-01" "$work/out.txt"
check "read --each counts the failures" grep -q "1 of 2 texts" "$work/err.txt"

# A full device: every subcommand's output fails with 11.
if [ -w /dev/full ]; then
  for args in "read" "read --json" "read --each" "seal" "--help"; do
    input="$work/sealed"
    [ "$args" = seal ] && input="$work/pairs"
    # shellcheck disable=SC2086
    $runner "$tallyvar" $args <"$input" >/dev/full 2>"$work/err"
    code=$?
    tr -d '\r' <"$work/err" >"$work/err.txt"; : >"$work/out.txt"
    check "tallyvar $args > /dev/full exits 11" test "$code" -eq 11
    check "tallyvar $args > /dev/full says so" grep -q "could not be written" "$work/err.txt"
  done
fi

printf 'NOT A SEALED TEXT\n' >"$work/garbage"
run "$work/garbage" read
check "garbage exits 2" test "$code" -eq 2
check "garbage names the code" test "$(cat "$work/err.txt")" = "tallyvar read: Codec Error: not a sealed text, or one sealed with other settings"
check "garbage prints nothing" test ! -s "$work/out.txt"

: >"$work/empty"
run "$work/empty" seal
check "seal without pairs exits 12" test "$code" -eq 12
check "seal without pairs prints nothing" test ! -s "$work/out.txt"

run "$work/pairs" seal --mode 3 --key short
check "short AES key exits 64" test "$code" -eq 64
check "short AES key prints nothing" test ! -s "$work/out.txt"

printf 'host.hostname=WS-02\nhost.macaddress=00-1A-2B-3C-4D-5E\nadded=yes\n' >"$work/pairs2"
run "$work/pairs2" seal
cp "$work/out.txt" "$work/sealed2"
run "$work/empty" diff "$work/sealed" "$work/sealed2"
check "diff exits 1 on a difference" test "$code" -eq 1
printf '~ host.hostname=WS-01 -> WS-02\n  host.macaddress=00-1A-2B-3C-4D-5E\n- empty=\n- weird=a=b\n+ added=yes\n' >"$work/expected"
check "diff lists each key" cmp -s "$work/out.txt" "$work/expected"

run "$work/empty" --help
check "--help exits 0" test "$code" -eq 0
check "--help names seal" grep -q seal "$work/out.txt"

run "$work/empty" read --bogus
check "unknown option exits 64" test "$code" -eq 64
check "unknown option is named" grep -q -- "--bogus" "$work/err.txt"

# match: two runs on one machine, then the second with another MAC.
printf 'host.fpguid={A}\nhost.fpdate=20261215-105145\nhost.hostname=WS-01\nhost.productkey=BCDFG\nhost.macaddress=00-1A-2B-3C-4D-5E\n' >"$work/run1"
printf 'host.fpguid={B}\nhost.fpdate=20261216-080000\nhost.hostname=WS-01\nhost.productkey=BCDFG\nhost.macaddress=00-1A-2B-3C-4D-5E\n' >"$work/run2"
sed 's/^host.macaddress=.*/host.macaddress=00-1A-2B-3C-4D-5F/' "$work/run2" >"$work/run3"
for n in 1 2 3; do
  run "$work/run$n" seal
  check "seal of run $n exits 0" test "$code" -eq 0
  cp "$work/out.txt" "$work/fp$n"
done
run "$work/empty" match --max-age 1 --now 20261216-120000 "$work/fp1" "$work/fp2"
check "match exits 0 for one machine" test "$code" -eq 0
check "match ends with its verdict" test "$(tail -n 1 "$work/out.txt")" = "verdict  match"
run "$work/empty" match "$work/fp1" "$work/fp3"
check "match exits 1 for another MAC" test "$code" -eq 1
run "$work/empty" match --json "$work/fp1" "$work/fp3"
check "match --json prints one line" test "$(wc -l <"$work/out.txt")" -eq 1
check "match --json says no" grep -q '^{"match":false,' "$work/out.txt"
run "$work/empty" match "$work/fp1" "$work/garbage"
check "match exits with the reading code" test "$code" -eq 2
check "match names the unreadable file" grep -qx "tallyvar match: $work/garbage: Codec Error: not a sealed text, or one sealed with other settings" "$work/err.txt"

# Standard input that cannot be read is an error, not an empty input: a
# directory, and a closed descriptor.
for each in "" --each; do
  run_tallyvar read $each <"$work"
  check "read $each from a directory exits 6" test "$code" -eq 6
  check "read $each from a directory says so" grep -qx "tallyvar read: standard input could not be read" "$work/err.txt"
  run_tallyvar read $each <&-
  check "read $each from a closed descriptor exits 6" test "$code" -eq 6
done

# A closed pipe: the output error, not a signal.
# 2048 texts: their output is several times what a pipe holds.
cp "$work/sealed" "$work/many"
for i in 1 2 3 4 5 6 7 8 9 10 11; do cat "$work/many" "$work/many" >"$work/twice"; mv "$work/twice" "$work/many"; done
{ $runner "$tallyvar" read --each <"$work/many" 2>"$work/err"; echo $? >"$work/code"; } | head -c 10 >/dev/null
code=$(cat "$work/code"); tr -d '\r' <"$work/err" >"$work/err.txt"; : >"$work/out.txt"
check "read --each into a closed pipe exits 11" test "$code" -eq 11
check "read --each into a closed pipe says so" grep -q "could not be written" "$work/err.txt"

# Notepad's "Unicode" (UTF-16LE with its byte-order mark) and UTF-8 with one.
{ printf '\377\376'; od -An -v -to1 "$work/window" | tr -s ' ' '\n' | grep . |
  while read -r byte; do printf "\\$byte\\000"; done; } >"$work/utf16"
run "$work/utf16" read
check "read takes UTF-16 as Notepad saves it" cmp -s "$work/out.txt" "$work/pairs"
{ printf '\357\273\277'; cat "$work/window"; } >"$work/utf8bom"
run "$work/utf8bom" read
check "read takes UTF-8 with a byte-order mark" cmp -s "$work/out.txt" "$work/pairs"

finish "all process checks"
