#!/bin/sh
# csharpwrapper_test.sh EXAMPLES_DIR LIBRARY: the C# example's wrapper,
# built with mcs and run with Mono against LIBRARY (csharpwrapper_test.cs),
# with a vendor public key made now.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/check-kit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check_context() { sed 's/^/    /' "$work/out"; }

python3 -c '
import sys
from cryptography.hazmat.primitives import serialization as s
from cryptography.hazmat.primitives.asymmetric import ed25519
public = ed25519.Ed25519PrivateKey.generate().public_key()
open(sys.argv[1], "wb").write(public.public_bytes(s.Encoding.PEM, s.PublicFormat.SubjectPublicKeyInfo))
' "$work/vendor.pub"
# P/Invoke finds "tallyvar" as libtallyvar.so.
ln -s "$2" "$work/libtallyvar.so"
check "the wrapper and the test build with mcs" \
  sh -c 'mcs -nologo -out:"$1/test.exe" "$2/csharp/Tallyvar.cs" "$3/csharpwrapper_test.cs" >"$1/out" 2>&1' - \
    "$work" "$1" "$here"
check "a text with a NUL inside is refused" \
  sh -c 'LD_LIBRARY_PATH="$1" mono "$1/test.exe" "$1/vendor.pub" >"$1/out" 2>&1' - "$work"
finish capi_csharp_wrapper_test
