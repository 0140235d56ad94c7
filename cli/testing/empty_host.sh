# Sourced first, with the test's arguments ROOT PREFIX TALLYVAR, by a test of
# a host with no network adapter: re-runs the test in a network namespace of
# its own holding only loopback (which Wine does not list), then sets root,
# prefix and tallyvar and starts afresh the wine server of PREFIX, a prefix
# that serves such tests alone: its server must run inside the namespace (one
# started outside answers from outside). The test stops it at its end.
root=$1 prefix=$2 tallyvar=$3
if [ "${4:-}" != --inside ]; then
  command -v unshare >/dev/null || { echo "$(basename "$0"): no 'unshare' command" >&2; exit 1; }
  exec unshare -n "$0" "$root" "$prefix" "$tallyvar" --inside
fi
export WINEPREFIX=$prefix WINEDEBUG=-all
. "$root/scripts/wine-paths"
links=$(ip -o link | awk -F': ' '{ print $2 }')
if [ "$links" != lo ]; then
  echo "$(basename "$0"): the namespace holds more than loopback: $links" >&2
  exit 1
fi
"$wineserver" -k 2>/dev/null || true  # fails when none runs, the usual case
"$wineserver" -w
