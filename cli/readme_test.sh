#!/bin/sh
# readme_test.sh RUNNER TALLYVAR README
# Every `tallyvar ...` line of the README's code blocks (a line ending in a
# backslash continues on the next) runs, in the order written, in one scratch
# folder with the files the examples name, and exits as its comment says:
#   "# exit N ..."        a comment that starts so expects N; otherwise 0
#   "(wine64: exit N ...)" anywhere in the comment: N under wine64 instead
# Natively the lines of the Windows build's subcommands, and those whose
# comment says "on Windows" or "Windows machine", are left to the wine64 run,
# which runs every line but those of the Linux build's own subcommands.
# A `register serve` line runs until it is stopped: it starts in the
# background on a free port of its --listen address (a fixed port may be
# another program's while the tests run), must print its URL and answer its
# page there, and must exit as its comment says once sent SIGTERM.
set -u
runner=$1
tallyvar=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
readme=$3
. "$(dirname "$0")/testing/process_testing.sh"
# The clock's marks of `licence verify` go to the scratch folder.
XDG_STATE_HOME=$work/state
export XDG_STATE_HOME

# The examples' files: fingerprints of one machine (fresh, so that --max-age
# holds), one of them copied to another with another GUID, and a queue.
now=$(date -u +%Y%m%d-%H%M%S)
fingerprint() { # guid
  printf 'host.fpguid=%s\nhost.fpdate=%s\nhost.hostname=WS-01\nhost.productkey=00330-80000-00000-AA123\nhost.macaddress=001A2B3C4D5E\n' \
    "$1" "$now" | $runner "$tallyvar" seal
}
if [ -z "$runner" ]; then
  fingerprint '{6B29FC40-CA47-1067-B31D-00DD010662DA}' >"$work/registered.txt"
  fingerprint '{6B29FC40-CA47-1067-B31D-00DD010662DB}' >"$work/request.txt"
else
  # Under wine64 the examples' machine is this prefix's, as a customer's
  # request comes from collect.
  $runner "$tallyvar" collect >"$work/registered.txt" </dev/null
  $runner "$tallyvar" collect >"$work/request.txt" </dev/null
fi
# The register's day: a machine in March, the same one with another MAC in
# June, and a second machine.
if [ -z "$runner" ]; then
  machine() { # guid hostname mac
    printf 'host.fpguid=%s\nhost.fpdate=%s\nhost.hostname=%s\nhost.productkey=00330-80000-00000-AA123\nhost.macaddress=%s\n' \
      "$1" "$now" "$2" "$3" | "$tallyvar" seal
  }
  machine '{6B29FC40-CA47-1067-B31D-00DD010662E1}' WS-01 001A2B3C4D5E >"$work/march.txt"
  machine '{6B29FC40-CA47-1067-B31D-00DD010662E2}' WS-01 02005E102030 >"$work/june.txt"
  machine '{6B29FC40-CA47-1067-B31D-00DD010662E3}' WS-77 001A2B3C9999 >"$work/second.txt"
fi
# The register the examples keep, in the scratch folder.
export TALLYVAR_REGISTER="$work/register.sqlite"
cp "$work/registered.txt" "$work/old-request.txt"
cp "$work/request.txt" "$work/new-request.txt"
cat "$work/registered.txt" "$work/request.txt" >"$work/queue.txt"

# `tallyvar` as the examples type it.
mkdir "$work/bin"
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$runner" "$tallyvar" >"$work/bin/tallyvar"
chmod +x "$work/bin/tallyvar"
windows_only="" linux_only=""
if [ -z "$runner" ]; then
  windows_only=$("$tallyvar" --help | sed -n 's/^In the Windows build (tallyvar.exe) only: \(.*\)\.$/\1/p' | tr -d ',')
else
  # The Linux build's own subcommands (the register) are left to the native run.
  linux_only=$($runner "$tallyvar" --help | tr -d '\r' | sed -n 's/^  \([a-z][a-z]*\) .*(in the Linux build only)$/\1/p')
fi

# serve_line COMMAND: the desk started, asked for its page and stopped;
# leaves $code as the other lines do.
serve_line() {
  served=$(printf '%s' "$1" | sed 's/\(--listen *[^ ]*\):[0-9][0-9]*/\1:0/')
  (cd "$work" && PATH="$work/bin:$PATH" exec sh -c "exec $served") </dev/null >"$work/out" 2>"$work/err" &
  pid=$!
  waited=0
  while [ -z "$(head -n 1 "$work/out")" ] && [ "$waited" -lt 300 ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  url=$(head -n 1 "$work/out")
  check "README: the desk of \"$(printf '%s' "$1" | tr -s ' ')\" prints its URL and answers its page" \
    curl -fsS -o /dev/null --max-time 10 "$url/"
  kill -TERM "$pid" 2>/dev/null
  waited=0
  while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 300 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
  code=$?
}

lines=$(awk '/^```/ { block = !block; next }
             block { if (pending != "") { $0 = pending " " $0; pending = "" }
                     if (/\\$/) { sub(/\\$/, ""); pending = $0; next }
                     if (/^tallyvar /) print }' "$readme")
ran=0
echo "$lines" >"$work/lines"
while IFS= read -r line; do
  command=${line%%#*}
  comment=""
  [ "$command" = "$line" ] || comment=${line#*#}
  subcommand=$(echo "$command" | awk '{ print $2 }')
  case " $linux_only " in *" $subcommand "*) continue ;; esac
  if [ -z "$runner" ]; then
    case " $windows_only " in *" $subcommand "*) continue ;; esac
    case $comment in *"on Windows"* | *"Windows machine"*) continue ;; esac
  fi
  expected=$(echo "$comment" | sed -n 's/^ *exit \([0-9][0-9]*\).*/\1/p')
  if [ -n "$runner" ]; then
    wine_code=$(echo "$comment" | sed -n 's/.*(wine64: exit \([0-9][0-9]*\).*/\1/p')
    [ -z "$wine_code" ] || expected=$wine_code
  fi
  case $command in
    *" register serve "*) serve_line "$command" ;;
    *)
      (cd "$work" && PATH="$work/bin:$PATH" sh -c "$command" </dev/null >"$work/out" 2>"$work/err")
      code=$?
      ;;
  esac
  tr -d '\r' <"$work/out" >"$work/out.txt"
  tr -d '\r' <"$work/err" >"$work/err.txt"
  check "README: $(printf '%s' "$command" | tr -s ' ')exits ${expected:-0}" test "$code" -eq "${expected:-0}"
  ran=$((ran + 1))
done <"$work/lines"
check "the README's examples ran (at least 12 lines)" test "$ran" -ge 12
finish "README examples"
