#!/usr/bin/env bash
# The forced-include header of product code: each poisoned call fails to
# compile, and the standard headers still compile after it.
#   poison_test.sh COMPILER
set -uo pipefail
cxx=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
compile() {
  "$cxx" -std=c++20 -Wall -Wextra -Werror -include "$src/cmake/boundary.h" -fsyntax-only -x c++ "$1" 2>"$work/err"
}
fail=0
{
  echo '#include <algorithm>'
  for h in cstdlib cstdio csetjmp filesystem fstream iostream random regex sstream string system_error thread \
    chrono locale memory functional; do
    echo "#include <$h>"
  done
  echo 'int main() { return 0; }'
} >"$work/clean.cpp"
if ! compile "$work/clean.cpp"; then
  echo "standard headers fail after the poison:"
  cat "$work/err"
  fail=1
fi
for call in 'getenv("HOME")' 'system("true")' 'fopen("x", "r")' 'popen("x", "r")' 'setjmp(env)' \
  'longjmp(env, 1)' 'std::getenv("HOME")' 'std::fopen("x", "r")'; do
  printf '#include <csetjmp>\n#include <cstdlib>\nstatic std::jmp_buf env;\nint f() { (void)env; return %s != 0; }\n' \
    "$call" >"$work/bad.cpp"
  if compile "$work/bad.cpp"; then
    echo "a call of $call compiles in product code"
    fail=1
  elif ! grep -q poison "$work/err"; then
    echo "a call of $call fails for another reason:"
    cat "$work/err"
    fail=1
  fi
done
exit $fail
