# Sourced by the command line's process tests, after they set `runner` (a
# launcher such as the Wine one, or empty) and `tallyvar`:
#   $work                        a scratch folder, removed at exit (a test
#                                with a trap of its own removes it there)
#   run_tallyvar ARGS...         runs tallyvar through the runner, standard
#                                input passed on; leaves $code and, without
#                                '\r', $work/out.txt and $work/err.txt
#   check DESCRIPTION COMMAND... counts and reports a check that fails
#   finish NAME                  says NAME passed, or exits non-zero
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

run_tallyvar() {
  # shellcheck disable=SC2086
  $runner "$tallyvar" "$@" >"$work/out" 2>"$work/err"
  code=$?
  tr -d '\r' <"$work/out" >"$work/out.txt"
  tr -d '\r' <"$work/err" >"$work/err.txt"
}

check() {
  what=$1; shift
  if "$@"; then :; else
    echo "FAILED: $what"
    echo "  exit $code; stdout:"; sed 's/^/    /' "$work/out.txt"
    echo "  stderr:"; sed 's/^/    /' "$work/err.txt"
    failures=$((failures + 1))
  fi
}

finish() {
  [ "$failures" -eq 0 ] && echo "$1 passed"
  exit $((failures > 0))
}
