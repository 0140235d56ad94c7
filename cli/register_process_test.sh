#!/bin/sh
# register_process_test.sh TALLYVAR REGISTER_TEXTS PGSERVER [PYTHON]
# The register as real processes on both engines (an SQLite file, and a
# PostgreSQL server this test starts with PGSERVER and stops): a bulk add
# killed with SIGKILL keeps every batch it committed whole and leaves a
# register that opens; two writers at once lose nothing. On SQLite, Python's
# own sqlite3 then reads the documented schema (docs/register.md) after a
# vendor's day and confirms what the register holds, the product-key digest
# recomputed from the register's key, and a staff token kept as its digest.
set -u
runner=""
tallyvar=$1
texts=$2
pgserver=$3
# The interpreter itself (CMake's), not a version manager's shim that costs
# more than the look it takes.
python=${4:-python3}
. "$(dirname "$0")/testing/process_testing.sh"

# Texts a batch holds (cli/register_add.cpp).
batch=2000
# The killed add's texts: two batches and 300 of a third (below). The
# writers' are machines 0-999 and 500-1499 of the same (a machine's text is
# the same each time it is made).
total=$((batch * 2 + 300))
"$texts" $total >"$work/many.txt"
sed -n 1,1000p "$work/many.txt" >"$work/first.txt"
sed -n 501,1500p "$work/many.txt" >"$work/second.txt"

server=""
stop_server() { [ -z "$server" ] || "$pgserver" stop "$server"; rm -rf "$work"; }
trap stop_server EXIT

# count DB TABLE: the rows of TABLE.
count() {
  case $1 in
    postgresql://*) psql -X -q -A -t -d "$1" -c "SELECT count(*) FROM $2" ;;
    *) "$python" -c 'import sys, sqlite3; print(sqlite3.connect(sys.argv[1]).execute("SELECT count(*) FROM " + sys.argv[2]).fetchone()[0])' "$1" "$2" ;;
  esac
}
# await_count DB TABLE N: waits (60 s at most) until TABLE has N rows. An
# SQLite register is watched by one Python of its own, not one a look.
await_count() {
  case $1 in
    postgresql://*)
      tries=0
      while [ "$(count "$1" "$2" 2>/dev/null || echo 0)" != "$3" ]; do
        [ $tries -lt 600 ] || return 1
        sleep 0.1
        tries=$((tries + 1))
      done ;;
    *) "$python" - "$@" <<'PY' ;;
import sqlite3, sys, time, urllib.parse
db, table, want = sys.argv[1], sys.argv[2], sys.argv[3]
deadline = time.monotonic() + 60
while time.monotonic() < deadline:
    try:  # read-only: the watch never makes the file the add is to make
        c = sqlite3.connect("file:%s?mode=ro" % urllib.parse.quote(db), uri=True, timeout=5)
        if str(c.execute("SELECT count(*) FROM " + table).fetchone()[0]) == want:
            sys.exit(0)
        c.close()
    except sqlite3.Error:  # not made yet, or its tables not yet
        pass
    time.sleep(0.1)
sys.exit(1)
PY
  esac
}
# requests_whole DB: every request has its four stored facts (all but the
# product key) and a machine.
requests_whole() {
  query="SELECT count(*) FROM requests r WHERE machine_id IS NULL OR (SELECT count(*) FROM request_facts f WHERE f.request_id = r.id) <> 4"
  case $1 in
    postgresql://*) n=$(psql -X -q -A -t -d "$1" -c "$query") ;;
    *) n=$("$python" -c 'import sys, sqlite3; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' "$1" "$query") ;;
  esac
  [ "$n" = 0 ]
}

engine_tests() { # NAME DB-OF-KILL DB-OF-WRITERS
  name=$1 db=$2
  # --- SIGKILL during a bulk add ---
  # The texts come through a pipe this test holds open, so the add cannot
  # finish before the kill, however slow the look at its count. The add
  # reads its input in blocks of 64 KiB, so each step sends 300 texts
  # (about 95 KiB) beyond a batch's end to have the batch read whole. The
  # first batch is sent and waited for (the add then waits for more input,
  # its count steady); then the second, and the kill at once, while the add
  # records it or just after. The third batch is never sent whole (the 300
  # texts wait in the add for more): 2000 or 4000 texts kept.
  rm -f "$work/texts.pipe"
  mkfifo "$work/texts.pipe"
  "$tallyvar" register add --db "$db" --each <"$work/texts.pipe" >/dev/null 2>&1 &
  pid=$!
  exec 3>"$work/texts.pipe"
  sed -n "1,$((batch + 300))p" "$work/many.txt" >&3
  check "$name: the first batch is recorded while the add waits for more" await_count "$db" requests $batch
  sed -n "$((batch + 301)),$((batch * 2 + 300))p" "$work/many.txt" >&3
  kill -9 $pid 2>/dev/null
  wait $pid 2>/dev/null
  exec 3>&-
  kept=$(count "$db" requests)
  check "$name: the add was killed midway ($kept of $total kept)" test "$kept" -gt 0 -a "$kept" -lt $total
  check "$name: only whole batches were kept" test $((kept % batch)) -eq 0
  check "$name: every kept request is whole" requests_whole "$db"
  run_tallyvar register list --db "$db" --json
  check "$name: the register opens after the kill" test "$code" -eq 0
  check "$name: one machine a kept request" same "$kept" "$(wc -l <"$work/out.txt" | tr -d ' ')"
  run_tallyvar register add --db "$db" --each <"$work/many.txt"
  check "$name: the add run again records the rest" same \
    "tallyvar register add: $total texts: $((total - kept)) new machines, 0 known, $kept sent before, 0 ambiguous, 0 unreadable" \
    "$(cat "$work/err.txt")"
  check "$name: all $total requests" same $total "$(count "$db" requests)"

  # --- two writers at once, 1000 texts each, 500 of them in common ---
  db=$3
  run_tallyvar register list --db "$db"
  "$tallyvar" register add --db "$db" --each <"$work/first.txt" >"$work/first.out" 2>&1 &
  first=$!
  "$tallyvar" register add --db "$db" --each <"$work/second.txt" >"$work/second.out" 2>&1 &
  second=$!
  wait $first
  first_code=$?
  wait $second
  second_code=$?
  check "$name: both writers succeed" same "0 0" "$first_code $second_code"
  check "$name: nothing lost: 1500 requests" same 1500 "$(count "$db" requests)"
  check "$name: 1500 machines" same 1500 "$(count "$db" machines)"
  check "$name: each common text once new, once sent before" same 500 \
    "$(cat "$work/first.out" "$work/second.out" | grep -c ': same request as request')"
  check "$name: every request whole" requests_whole "$db"
}

engine_tests SQLite "$work/killed.sqlite" "$work/writers.sqlite"
if out=$("$pgserver" start); then
  server=$(echo "$out" | head -n 1)
  uri=$(echo "$out" | tail -n 1)
  psql -X -q -d "$uri" -c "CREATE DATABASE killed" -c "CREATE DATABASE writers"
  engine_tests PostgreSQL "$(echo "$uri" | sed 's|/postgres?|/killed?|')" "$(echo "$uri" | sed 's|/postgres?|/writers?|')"
else
  check "a PostgreSQL server starts" false
fi

# --- progress: a bar on standard error only when it is a terminal ---
if command -v script >/dev/null 2>&1; then
  sed -n 1,50p "$work/many.txt" >"$work/few.txt"
  script -qec "'$tallyvar' register add --db '$work/tty.sqlite' --each <'$work/few.txt' >/dev/null" /dev/null \
    >"$work/tty.txt" 2>&1
  check "a terminal shows the bar" grep -q '\[#* *\] 50 texts' "$work/tty.txt"
  check "and the summary after it" grep -q 'tallyvar register add: 50 texts: 50 new machines' "$work/tty.txt"
fi

# --- Python's sqlite3 reads what a vendor's day left ---
db="$work/day.sqlite"
facts() { # GUID HOST KEY MAC
  printf 'host.fpguid=%s\nhost.fpdate=20270301-101500\nhost.hostname=%s\nhost.productkey=%s\nhost.macaddress=%s\n' "$@"
}
facts '{A1}' WS-01 00330-80000-00000-AA123 001A2B3C4D5E | "$tallyvar" seal >"$work/a.txt"
facts '{A2}' WS-01 00330-80000-00000-AA123 02005E102030 | "$tallyvar" seal >"$work/a2.txt"
facts '{B1}' WS-02 00330-80000-00000-BB999 00BBBBBBBBBB | "$tallyvar" seal >"$work/b.txt"
# A Latin-1 host name: kept in the documented stored form.
facts '{L1}' "$(printf 'CAF\311-PC')" 00330-80000-00000-LL111 00CAFE00CAFE | "$tallyvar" seal >"$work/latin.txt"
"$tallyvar" licence keygen "$work/vendor" >/dev/null
issue() { "$tallyvar" register issue --db "$db" --key "$work/vendor.key" --product Reports --customer Acme --days 30 "$@"; }
run_tallyvar register add --db "$db" --customer Acme --product Reports "$work/a.txt" "$work/a2.txt" "$work/b.txt"
check "three requests added" test "$code" -eq 0
issue "$work/a.txt" -o "$work/l1.txt" >/dev/null
issue "$work/a2.txt" -o "$work/l2.txt" >/dev/null
issue --machines 2 "$work/b.txt" -o "$work/l3.txt" >/dev/null
run_tallyvar register revoke --db "$db" "$(sed -n 's/^serial=//p' "$work/l1.txt")"
check "a revoked licence" test "$code" -eq 0
run_tallyvar register add --db "$db" --customer Other "$work/latin.txt"
check "a Latin-1 host name added" test "$code" -eq 0
# A staff token: printed once, on its own line; kept only as its SHA-256.
"$tallyvar" register token add --db "$db" --name alice --role staff >"$work/token.txt" 2>/dev/null
check "a staff token printed on a line of its own" grep -qx 'tvs_[A-Za-z0-9_-]\{43\}' "$work/token.txt"
"$python" - "$db" "$work" <<'PY' >"$work/python.txt" 2>&1
import hashlib, hmac, sqlite3, sys
db, work = sys.argv[1], sys.argv[2]
c = sqlite3.connect(db)
fails = []
def expect(what, want, got):
    if want != got: fails.append("%s: expected %r, got %r" % (what, want, got))
expect("version", [(5,)], c.execute("SELECT version FROM register_schema").fetchall())
key = bytes.fromhex(c.execute("SELECT digest_key FROM register_secret").fetchone()[0])
def digest(text): return hmac.new(key, text.encode(), hashlib.sha256).hexdigest()
expect("machines", [(1, "Acme", "WS-01", digest("00330-80000-00000-AA123"), "AA123", "02005E102030"),
                    (2, "Acme", "WS-02", digest("00330-80000-00000-BB999"), "BB999", "00BBBBBBBBBB")],
       c.execute("SELECT id, customer, hostname, productkey_digest, productkey_tail, macaddress FROM machines WHERE customer = 'Acme' ORDER BY id").fetchall())
expect("requests", [("{A1}", 1, "new"), ("{A2}", 1, "known"), ("{B1}", 2, "new")],
       c.execute("SELECT fpguid, machine_id, outcome FROM requests WHERE customer = 'Acme' ORDER BY id").fetchall())
expect("no product key in clear", 0,
       c.execute("SELECT count(*) FROM request_facts WHERE value LIKE '%80000-00000%' OR name = 'host.productkey'").fetchone()[0])
serials = [open(work + "/l%d.txt" % i).read().split("serial=")[1][:32] for i in (1, 2, 3)]
expect("licences", [(serials[0], 1, 1, "new", True), (serials[1], 1, 2, "reissue", False), (serials[2], 2, 3, "new", False)],
       [(s, m, r, seat, rev is not None) for s, m, r, seat, rev in
        c.execute("SELECT serial, machine_id, request_id, seat, revoked FROM licences ORDER BY id")])
expect("the licence text kept", open(work + "/l2.txt").read(),
       c.execute("SELECT terms FROM licences WHERE serial = ?", (serials[1],)).fetchone()[0])
expect("seats", [("Acme", "Reports", 2, None, 0)], c.execute("SELECT * FROM seats").fetchall())
expect("a byte that is not UTF-8 as \\xHH, the indexes' digest over the raw bytes",
       [("CAF\\xC9-PC", hashlib.sha256(b"CAF\xc9-PC").hexdigest())],
       c.execute("SELECT hostname, hostname_digest FROM machines WHERE customer = 'Other'").fetchall())
token = open(work + "/token.txt").read().strip()
expect("the token's digest and role", [("alice", "staff", hashlib.sha256(token.encode()).hexdigest())],
       c.execute("SELECT name, role, token_digest FROM staff_tokens").fetchall())
expect("its making audited", [("command line", "create token", "token alice (staff)")],
       c.execute("SELECT actor, action, detail FROM staff_audit").fetchall())
raw = open(db, "rb").read()
expect("the product key appears nowhere in the file", -1, raw.find(b"80000-00000-AA"))
expect("the token appears nowhere in the file", -1, raw.find(token[4:20].encode()))
print("\n".join(fails) if fails else "ok")
PY
check "Python's sqlite3 confirms the register" same ok "$(cat "$work/python.txt")"

finish register_process_test
