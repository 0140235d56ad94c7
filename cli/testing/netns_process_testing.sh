# Sourced, after testing/empty_host.sh, by a process test that runs tallyvar
# in that network namespace: the process kit (testing/process_testing.sh:
# run_tallyvar, check, $work) with the namespace's own prefix as the runner,
# and a trap that removes $work and stops the namespace's wine server at exit.
set +eu
runner="$root/scripts/wine-run $prefix"
. "$root/cli/testing/process_testing.sh"
trap 'rm -rf "$work"; "$wineserver" -k 2>/dev/null; "$wineserver" -w' EXIT
