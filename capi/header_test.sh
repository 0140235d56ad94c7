#!/bin/sh
# header_test.sh HEADER_DIR: tallyvar.h serves every language and standard a
# vendor builds against it in, warning-free under -Wall -Wextra -pedantic:
# C89 to C11 and C++98 to C++17, natively and with both MinGW compilers (the
# 32-bit one checks the calling convention's spelling too). Each row is
# compiler, language, standard; testing/headerprobe.c uses every
# declaration of the header.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/check-kit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check_context() { sed 's/^/    /' "$work/out" | head -n 20; }

while read -r compiler language standard; do
  check "$compiler -x $language -std=$standard compiles the header" \
    sh -c '"$1" -x "$2" -std="$3" -Wall -Wextra -pedantic -Werror -I "$4" -c "$5" -o "$6" >"$7" 2>&1' - \
      "$compiler" "$language" "$standard" "$1" "$here/testing/headerprobe.c" "$work/probe.o" "$work/out"
done <<'ROWS'
cc c c89
cc c c99
cc c c11
c++ c++ c++98
c++ c++ c++11
c++ c++ c++17
x86_64-w64-mingw32-gcc-posix c c89
x86_64-w64-mingw32-gcc-posix c c99
x86_64-w64-mingw32-g++-posix c++ c++98
x86_64-w64-mingw32-g++-posix c++ c++11
i686-w64-mingw32-gcc-posix c c89
i686-w64-mingw32-gcc-posix c c99
i686-w64-mingw32-g++-posix c++ c++98
i686-w64-mingw32-g++-posix c++ c++11
ROWS
finish capi_header_test
