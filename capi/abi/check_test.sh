#!/bin/sh
# check_test.sh LIBRARY HEADER: the library passes the interface check, and
# the check fails a library whose interface breaks (a call with another
# signature, the others gone), so that it can fail at all.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/check-kit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

sh "$here/check" "$1" "$2" >"$work/out" 2>&1
code=$?
check_context() { sed 's/^/    /' "$work/out" | tail -n 40; }
check "the library is its interface version's" test "$code" -eq 0

printf 'int tallyvar_abi_version(int broken) { return broken; }\n' >"$work/broken.c"
cc -g -shared -fPIC -Wl,-soname,libtallyvar.so.1 -o "$work/libtallyvar.so.1" "$work/broken.c"
sh "$here/check" "$work/libtallyvar.so.1" "$2" >"$work/out" 2>&1
code=$?
check "a broken interface fails" test "$code" -eq 1
check "a broken interface is named as one" grep -q "breaks interface version" "$work/out"
finish capi_abi_test
