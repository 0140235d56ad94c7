# Sourced by the command line's process tests, after they set `runner` (a
# launcher such as the Wine one, or empty) and `tallyvar`; brings the shell
# tests' check kit (scripts/check-kit: check, same, finish) and adds
#   $work                        a scratch folder, removed at exit (a test
#                                with a trap of its own removes it there)
#   run_tallyvar ARGS...         runs tallyvar through the runner, standard
#                                input passed on; leaves $code and, without
#                                '\r', $work/out.txt and $work/err.txt
# A failed check shows the last run's exit code and output.
. "$(dirname "$0")/../scripts/check-kit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
code=0
: >"$work/out.txt"
: >"$work/err.txt"

run_tallyvar() {
  # shellcheck disable=SC2086
  $runner "$tallyvar" "$@" >"$work/out" 2>"$work/err"
  code=$?
  tr -d '\r' <"$work/out" >"$work/out.txt"
  tr -d '\r' <"$work/err" >"$work/err.txt"
}

check_context() {
  echo "  exit $code; stdout:"; sed 's/^/    /' "$work/out.txt"
  echo "  stderr:"; sed 's/^/    /' "$work/err.txt"
}
