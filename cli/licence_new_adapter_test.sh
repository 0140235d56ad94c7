#!/usr/bin/env bash
# licence_new_adapter_test.sh ROOT PREFIX TALLYVAR
# A licence survives a new adapter, as a VPN client or a hypervisor adds one:
# in a network namespace of its own, a host with one Ethernet adapter gets a
# licence; then an adapter with a lower interface index and a new MAC
# appears, so the fingerprint's MAC moves to it. The licence still verifies
# on the host, naming the adapter that matched, while `match` of the
# fingerprints before and after names the MAC as changed and a check against
# the new fingerprint (one MAC) is another machine. `adapters` and `collect`
# mark the new adapter virtual and warn that the fingerprint depends on it.
set -euo pipefail
. "$(dirname "$0")/testing/empty_host.sh" "$@"
. "$root/cli/testing/netns_process_testing.sh"

ip link add eth0 index 10 address 00:1a:2b:3c:4d:10 type veth peer name eth1 index 11 address 00:1a:2b:3c:4d:11

run_tallyvar licence keygen "$work/vendor"
check "keygen" test "$code" -eq 0
run_tallyvar collect </dev/null
check "collect before" test "$code" -eq 0
check "collect before: no warning" test ! -s "$work/err.txt"
cp "$work/out.txt" "$work/before.txt"
run_tallyvar licence issue --key "$work/vendor.key" --product P --perpetual -o "$work/licence.txt" "$work/before.txt"
check "issue an exact licence (tolerate 0)" test "$code" -eq 0
verify() { run_tallyvar licence verify --pub "$work/vendor.pub" "$@"; }
verify "$work/licence.txt"
check "the licence verifies" test "$code" -eq 0
check "the fingerprint's adapter is named" \
  grep -qx 'adapter  host.macaddress matched interface index 10 (eth0), MAC 001A2B3C4D10' "$work/out.txt"

# A VPN's adapter: a lower index, a new MAC, a description naming a VPN.
ip link add vpn0 index 3 address 00:ff:5a:6b:7c:8d type veth peer name vpn1 index 4 address 00:ff:5a:6b:7c:8e
warning='tallyvar collect: warning: the fingerprint'"'"'s MAC, 00FF5A6B7C8D, is that of a virtual adapter (interface index 3, the description names a VPN ("vpn")): the fingerprint may change when that adapter goes'
run_tallyvar collect </dev/null
check "collect after" test "$code" -eq 0
check "collect after: the warning" same "$warning" "$(cat "$work/err.txt")"
cp "$work/out.txt" "$work/after.txt"
run_tallyvar read "$work/after.txt"
check "the new fingerprint holds the VPN's MAC" grep -qx 'host.macaddress=00FF5A6B7C8D' "$work/out.txt"

verify "$work/licence.txt"
check "the licence still verifies on the host" test "$code" -eq 0
check "the MAC is the same" grep -qx 'same     host.macaddress' "$work/out.txt"
check "the adapter that matched is named" \
  grep -qx 'adapter  host.macaddress matched interface index 10 (eth0), MAC 001A2B3C4D10' "$work/out.txt"
verify --json "$work/licence.txt"
check "--json names the adapter" \
  grep -q '"adapter":{"index":10,"description":"eth0","mac":"001A2B3C4D10"}' "$work/out.txt"
verify --fingerprint "$work/after.txt" "$work/licence.txt"
check "against the new fingerprint, one MAC: another machine (25)" test "$code" -eq 25
check "against a fingerprint no adapter is named" sh -c "! grep -q '^adapter' '$work/out.txt'"
run_tallyvar match "$work/before.txt" "$work/after.txt"
check "match before/after: no match (1)" test "$code" -eq 1
check "match names the MAC as changed" grep -q '^changed  host.macaddress=' "$work/out.txt"

run_tallyvar adapters
check "adapters" test "$code" -eq 0
check "adapters marks the VPN's adapter virtual" \
  grep -qx '  kind:        virtual: the description names a VPN ("vpn")' "$work/out.txt"
check "adapters marks eth0 physical" grep -qx '  kind:        physical' "$work/out.txt"
check "adapters warns as collect does" same "${warning/collect/adapters}" "$(cat "$work/err.txt")"

# A hypervisor's adapter, lower still: known by its address prefix alone.
ip link add kvm0 index 2 address 52:54:00:12:34:56 type veth peer name kvm1 index 5 address 52:54:00:12:34:57
run_tallyvar adapters
kvm=$(awk '/^\* Adapter 0: index 2,/ { block = 1 } block && /^$/ { exit } block' "$work/out.txt")
check "the QEMU/KVM adapter is the fingerprint's, virtual by its prefix, with both hints" same \
  "$(printf '  kind:        virtual: QEMU/KVM address prefix 52:54:00\n  hints:       locally administered address; no PCI location')" \
  "$(echo "$kvm" | grep -E '^  (kind|hints):')"
check "the warning names the QEMU/KVM adapter" grep -q 'MAC, 525400123456, is that of a virtual adapter (interface index 2, QEMU/KVM address prefix 52:54:00)' \
  "$work/err.txt"
verify "$work/licence.txt"
check "the licence still verifies with two new adapters" test "$code" -eq 0

# An interface's name is anybody's choice, control bytes included: adapters
# shows it escaped.
ip link add "$(printf 'x\033[2J')" index 20 type veth peer name esc1 index 21
run_tallyvar adapters
check "adapters prints no control byte" test "$(tr -d '\n' <"$work/out.txt" | tr -d '[:print:]' | wc -c)" -eq 0
check "adapters shows the name escaped" grep -q 'x\\x1B\[2J' "$work/out.txt"
finish "licence checks after a new adapter"
