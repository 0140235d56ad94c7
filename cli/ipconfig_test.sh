#!/bin/sh
# ipconfig_test.sh RUNNER TALLYVAR
# Runs 'tallyvar ipconfig' as a real process against an adapter whose
# connection name and TCP/IP keys this script puts into the (test) prefix's
# registry with the platform's own reg tool, and removes afterwards.
set -u
runner=$1
tallyvar=$2
. "$(dirname "$0")/testing/process_testing.sh"
guid='{6A1C2E10-0000-4000-8000-0000000000E5}'
connection="HKLM\\SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\$guid"
adapters="HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Adapters\\$guid"
interface="HKLM\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Interfaces\\$guid"

reg() { # reg arguments, output dropped
  # shellcheck disable=SC2086
  $runner reg "$@" >/dev/null 2>&1
}
cleanup() {
  reg delete "$connection" /f
  reg delete "$adapters" /f
  reg delete "$interface" /f
  rm -rf "$work"
}
trap cleanup EXIT

run() { # ipconfig args...
  run_tallyvar ipconfig "$@"
}

reg add "$connection\\Connection" /v Name /d "Local Area Connection" /f
reg add "$adapters" /v IpConfig /t REG_MULTI_SZ /d "Tcpip\\Parameters\\Interfaces\\$guid" /f
reg add "$interface" /v EnableDHCP /t REG_DWORD /d 0 /f
reg add "$interface" /v IPAddress /t REG_MULTI_SZ /d '192.168.5.7\0192.168.5.8' /f
reg add "$interface" /v SubnetMask /t REG_MULTI_SZ /d '255.255.255.0' /f
reg add "$interface" /v DefaultGateway /t REG_MULTI_SZ /d '192.168.5.1' /f
reg add "$interface" /v NameServer /d '192.168.5.2' /f

# The example configuration: two addresses, one gateway, two DNS servers.
run "$guid" --address 10.0.0.5/255.255.255.0,10.0.0.6/255.255.0.0 --gateway 10.0.0.1 --dns 10.0.0.2,10.0.0.3 --dry-run
cat >"$work/expected" <<'LINES'
netsh interface ip set address "Local Area Connection" static 10.0.0.5 255.255.255.0 10.0.0.1
netsh interface ip add address "Local Area Connection" addr=10.0.0.6 mask=255.255.0.0
netsh interface ip set dns "Local Area Connection" static addr=10.0.0.2
netsh interface ip add dns "Local Area Connection" addr=10.0.0.3
LINES
check "dry run exits 0" test "$code" -eq 0
check "dry run prints the example's command lines" cmp -s "$work/out.txt" "$work/expected"

run "$guid" --address 010.000.000.005/255.255.255.000 --dry-run
check "addresses are normalized" grep -qx 'netsh interface ip set address "Local Area Connection" static 10.0.0.5 255.255.255.0' "$work/out.txt"

# Bad texts: exit 13, the token named (escaped), nothing printed or changed.
for bad in '10.0.0.5/255.0.255.0' '999.1.1.1/255.0.0.0' '10.0.0.5 mask=1.1.1.1/255.0.0.0' '127.0.0.1/255.0.0.0' \
           '10.0.0.5/255.0.0.0,' '10.0.0.5'; do
  run "$guid" --address "$bad"
  check "'$bad' exits 13" test "$code" -eq 13
  check "'$bad' prints nothing" test ! -s "$work/out.txt"
  check "'$bad' is named" grep -q '^tallyvar ipconfig: bad ' "$work/err.txt"
done
run "$guid" --address 10.0.0.5/255.0.0.0 --dns "$(printf '10.0.0.2\033[2J')"
check "a bad DNS server exits 13" test "$code" -eq 13
check "a control character is printed escaped" grep -qF 'bad DNS server "10.0.0.2\x1B[2J"' "$work/err.txt"

# Showing, and applying through the registry.
run "$guid"
check "show exits 0" test "$code" -eq 0
check "show names the connection" grep -qx 'connection:  Local Area Connection' "$work/out.txt"
check "show pairs addresses with masks" grep -qx 'address:     192.168.5.7 mask 255.255.255.0' "$work/out.txt"
check "show lists an address without a mask" grep -qx '             192.168.5.8 mask (none)' "$work/out.txt"
check "show lists the DNS server" grep -qx 'dns:         192.168.5.2' "$work/out.txt"

run "$guid" --via registry --address 10.1.1.5/255.255.0.0 --dns 10.1.1.2 --dry-run
check "registry dry run exits 0" test "$code" -eq 0
check "registry dry run names the address" grep -q 'IPAddress *REG_MULTI_SZ "10.1.1.5"' "$work/out.txt"
run "$guid"
check "a dry run changes nothing" grep -qx 'address:     192.168.5.7 mask 255.255.255.0' "$work/out.txt"

run "$guid" --via registry --address 10.1.1.5/255.255.0.0 --dns 10.1.1.2
check "registry apply exits 0" test "$code" -eq 0
run "$guid"
check "the applied address reads back" grep -qx 'address:     10.1.1.5 mask 255.255.0.0' "$work/out.txt"
check "the applied DNS server reads back" grep -qx 'dns:         10.1.1.2' "$work/out.txt"

# The platform's own netsh prints nothing here: success.
run "$guid" --dhcp
check "netsh dhcp exits 0" test "$code" -eq 0

run 4294967295
check "an unknown index exits 14" test "$code" -eq 14
run 'Local Area Connection'
check "a name that is no braced GUID exits 14" test "$code" -eq 14
# A braced GUID of no adapter is no adapter, whatever the back-end.
for via in netsh registry; do
  run '{6A1C2E10-0000-4000-8000-00000000FFFF}' --dhcp --via $via
  check "an unknown GUID exits 14 ($via)" test "$code" -eq 14
  check "an unknown GUID says there is no such adapter ($via)" grep -q '^tallyvar ipconfig: no such adapter' "$work/err.txt"
done
run "$guid" --dhcp --address 10.0.0.5/255.0.0.0
check "--dhcp with addresses is a usage error" test "$code" -eq 64
run "$guid" --bogus
check "an unknown option exits 64" test "$code" -eq 64
check "an unknown option is named" grep -q -- "unknown option '--bogus'" "$work/err.txt"

# An adapter of the host's own table, by every name 'adapters' shows for it:
# its index, its braced GUID (as shown and in lower case) and its
# description all name the same adapter. The prefix keeps no TCP/IP key for
# it, so showing it is 30, and each dry run still prints its plan.
run_tallyvar adapters
index=$(sed -n 's/^[* ] Adapter 0: index \([0-9]*\),.*/\1/p' "$work/out.txt")
name=$(sed -n 's/^  name:  *//p' "$work/out.txt" | head -n 1)
description=$(sed -n 's/^  description: //p' "$work/out.txt" | head -n 1)
check "adapters lists an adapter" test -n "$index" -a -n "$name" -a -n "$description"
run "$index" --dhcp --via registry --dry-run
cp "$work/out.txt" "$work/by-index.out"
cp "$work/err.txt" "$work/by-index.err"
check "a registry dry run without the key prints the plan" grep -q '^  EnableDHCP  *REG_DWORD 1$' "$work/out.txt"
check "a registry dry run without the key exits 30" test "$code" -eq 30
for form in "$name" "$(echo "$name" | tr 'A-F' 'a-f')" "$description"; do
  run "$form" --dhcp --via registry --dry-run
  check "'$form' names the adapter of index $index" \
    sh -c "cmp -s '$work/out.txt' '$work/by-index.out' && cmp -s '$work/err.txt' '$work/by-index.err'"
done
run "$index"
check "an adapter without IPv4 settings exits 30" test "$code" -eq 30
check "an adapter without IPv4 settings says so" \
  same "tallyvar ipconfig: the adapter $name has no IPv4 settings: the registry holds no TCP/IP key for it" \
  "$(cat "$work/err.txt")"
run "$index" --address 10.0.0.5/255.0.0.0 --dry-run
check "a netsh dry run without a connection name prints the plan" \
  same 'netsh interface ip set address "<connection name>" static 10.0.0.5 255.0.0.0' "$(cat "$work/out.txt")"
check "a netsh dry run without a connection name exits 16" test "$code" -eq 16

# netsh sets one gateway with each address: more gateways than addresses is
# refused through netsh, and written whole through the registry.
run "$guid" --address 10.0.0.5/255.0.0.0 --gateway 10.0.0.1,10.0.0.9 --dry-run
check "netsh: more gateways than addresses exits 16" test "$code" -eq 16
check "netsh: the reason is given" grep -q 'more gateways than addresses' "$work/err.txt"
check "netsh: nothing is printed" test ! -s "$work/out.txt"
run "$guid" --via registry --address 10.0.0.5/255.0.0.0 --gateway 10.0.0.1,10.0.0.9 --dry-run
check "registry: more gateways than addresses is written" grep -q 'DefaultGateway *REG_MULTI_SZ "10.0.0.1" "10.0.0.9"' "$work/out.txt"

# The dry run prints the command line that would run, byte for byte.
reg add "$connection\\Connection" /v Name /d 'LAN\2' /f
run "$guid" --dhcp --dry-run
check "the dry run is the literal command line" grep -qxF 'netsh interface ip set address "LAN\2" dhcp' "$work/out.txt"
# A name ending in a backslash would escape netsh's closing quote.
reg add "$connection\\Connection" /v Name /d 'LAN 2\' /f
run "$guid" --dhcp --dry-run
check "a connection name ending in a backslash exits 16" test "$code" -eq 16
check "a connection name ending in a backslash prints nothing" test ! -s "$work/out.txt"

finish "ipconfig process tests"
