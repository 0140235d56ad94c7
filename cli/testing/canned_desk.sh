# Sourced by the activation tests after they set `work` (their scratch
# folder): starts the stand-in desk (canned_desk.py, beside this file) on a
# free loopback port, serving the answers the test leaves in $desk, and
# stops it at exit, removing $work.
#   start_canned_desk PY     PY: canned_desk.py's path; sets desk (its
#                            folder of answers), desk_pid and server (its URL)
start_canned_desk() {
  desk=$work/desk
  mkdir "$desk"
  /usr/bin/python3 "$1" "$desk" &
  desk_pid=$!
  trap 'kill "$desk_pid" 2>/dev/null; wait "$desk_pid" 2>/dev/null; rm -rf "$work"' EXIT
  i=0
  while [ ! -f "$desk/port" ] && [ "$i" -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  server=http://127.0.0.1:$(cat "$desk/port")
}
