#!/bin/sh
# A PostgreSQL server of the tests' own, in a scratch folder of its own, on a
# Unix socket in that folder (no TCP port, so nothing collides with another
# server on this machine).
#
#   pgserver.sh start   makes the folder, initdb, starts the server; prints
#                       the folder on the first line and the libpq URI on the
#                       second
#   pgserver.sh stop DIR  stops it at once and removes the folder
#
# initdb refuses to run as root: as root, the server runs as the unprivileged
# user postgres (runuser). Data safety is not the tests' concern: initdb
# does not sync its files, and the server runs with fsync off.
set -eu
bindir=$(pg_config --bindir)
as=""
[ "$(id -u)" -ne 0 ] || as="runuser -u postgres --"

case ${1:-} in
start)
  # Short, so that the socket's path stays within its limit.
  dir=$(mktemp -d /tmp/tallyvar-pg.XXXXXX)
  mkdir "$dir/data" "$dir/socket"
  # The server trusts whoever reaches its socket: only its owner may.
  chmod 700 "$dir" "$dir/socket"
  [ -z "$as" ] || chown -R postgres "$dir"
  if ! $as "$bindir/initdb" -N -D "$dir/data" -A trust -U postgres >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  if ! $as "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-k $dir/socket -c listen_addresses= -p 5432 -c fsync=off -c max_connections=40" start >/dev/null; then
    cat "$dir/server.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  echo "$dir"
  echo "postgresql://postgres@/postgres?host=$dir/socket&port=5432"
  ;;
stop)
  dir=$2
  case $dir in /tmp/tallyvar-pg.*) ;; *) echo "pgserver.sh: not a test server's folder: $dir" >&2; exit 2 ;; esac
  $as "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: pgserver.sh start | stop DIR" >&2
  exit 2
  ;;
esac
