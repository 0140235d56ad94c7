#!/bin/bash
# documents_test.sh TALLYVAR MAN-PAGE COMPLETION
# The man page and the bash completion cover every subcommand the program
# itself lists (its overview, and each command's nested ones) and every
# option each one's --help names; the completion completes them in bash.
set -u
tallyvar=$1
man_page=$2
completion=$3
. "$(dirname "$0")/../scripts/check-kit"

# The names under "Subcommands" in a help text.
listed() { sed -n '/^Subcommands/,/^$/s/^  \([a-z][a-z0-9]*\)  .*/\1/p'; }
# The option names in a help text's "Options" section.
options_in() {
  awk '/^Options/ { on = 1; next } on && /^$/ { exit }
       on && /^  -/ { sub(/^  /, ""); split($0, left, "  "); n = split(left[1], w, /[ ,]+/)
                      for (i = 1; i <= n; i++) if (w[i] ~ /^-/) print w[i] }' | sort
}

# Completes the words (the last one as typed so far) as bash would.
complete_words() {
  bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tallyvar; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$completion" tallyvar "$@"
}

names=""
for name in $("$tallyvar" --help | listed); do
  names="$names $name"
  for nested in $("$tallyvar" "$name" --help | listed); do names="$names $name:$nested"; done
done
check "the overview lists subcommands" test "$(echo $names | wc -w)" -ge 6
rendered=$(MANWIDTH=100 man -l "$man_page" 2>/dev/null)
check "the man page renders" test -n "$rendered"

for entry in $names; do
  name=$(echo "$entry" | tr ':' ' ')
  check "man page describes tallyvar $name" grep -qxF "   tallyvar $name" <<<"$rendered"
  help=$("$tallyvar" $name --help)
  check "man page holds the usage of tallyvar $name" \
    grep -qF "$(sed -n 1p <<<"$help")" <<<"$rendered"
  parent=""
  [ "$entry" = "${entry#*:}" ] || parent=${entry%%:*}
  check "completion names $name" grep -qxF "${name##* }" <<<"$(complete_words $parent "")"
  check "completion offers the options of $name" \
    same "$(options_in <<<"$help" | tr '\n' ' ')" "$(complete_words $name - | sort | tr '\n' ' ')"
done

check "a prefix completes to its subcommand" same "licence" "$(complete_words li)"
check "help completes subcommands" same "licence" "$(complete_words help li)"
check "a nested prefix completes" same "verify" "$(complete_words licence ve)"
check "an operand falls back to file names" same "" "$(complete_words read "")"
check "an option's value falls back to file names" same "" "$(complete_words licence issue --key "")"
finish "documents test"
