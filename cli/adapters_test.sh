#!/bin/sh
# adapters_test.sh RUNNER TALLYVAR
# Runs "tallyvar adapters" and checks it against the host's own view of its
# interfaces (ip -o link): the same interfaces but loopback, with the same
# indexes and hardware addresses, and the mark on the fingerprint's adapter,
# the lowest-index Ethernet interface with a non-zero hardware address.
set -u
runner=$1
tallyvar=$2
. "$(dirname "$0")/testing/process_testing.sh"
command -v ip >/dev/null || { echo "adapters_test: no 'ip' command on this host" >&2; exit 1; }

run_tallyvar adapters
check "adapters exits 0" test "$code" -eq 0
# "INDEX MAC MARK" lines, MAC as "9E 8F 5A E9 22 60" with spaces as "-".
listed=$(awk '
  /Adapter [0-9]+: index/ { marked = ($1 == "*") ? 1 : 0; idx = $0; sub(/.*index /, "", idx); sub(/,.*/, "", idx) }
  /^  hardware:/ { mac = $0; sub(/^  hardware: +/, "", mac); gsub(/ /, "-", mac); print idx, mac, marked }' "$work/out.txt" | sort -n)

expected=$(ip -o link | awk '
  { idx = $1; sub(/:$/, "", idx) }
  / link\/ether / { for (i = 1; i < NF; ++i) if ($i == "link/ether") mac = toupper($(i + 1)); gsub(/:/, "-", mac); print idx, mac }' |
  sort -n | awk '
  { mark = (!done && $2 != "00-00-00-00-00-00") ? 1 : 0; if (mark) done = 1; print $1, $2, mark }')

check "the host reports an Ethernet interface" test -n "$expected"
check "adapters lists the host's interfaces (index mac marked)" same "$expected" "$listed"

finish "adapters process tests"
