#!/usr/bin/env bash
# The include check itself: it passes on a copy of the tree that is not a git
# checkout, and fails on each planted fault.
set -uo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree"
(cd "$src" && find . -path ./build -prune -o -path './build-*' -prune -o -path ./.git -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' \) -print | tar -cf - -T -) | tar -xf - -C "$work/tree" || exit 2
check="$src/scripts/check-boundary"
[ ! -e "$work/tree/.git" ] || exit 2
if ! out=$("$check" "$work/tree" 2>&1); then
  echo "the clean tree fails the check:"
  echo "$out"
  exit 1
fi

fail=0
# plant FILE LINE EXPECT [bare]: appends LINE to FILE in a fresh copy (a new
# file opens with its comment line unless bare); EXPECT is fail or pass.
plant() {
  local file=$1 line=$2 expect=$3 copy="$work/planted"
  rm -rf "$copy"
  cp -a "$work/tree" "$copy"
  mkdir -p "$(dirname "$copy/$file")"
  [ -e "$copy/$file" ] || [ "${4:-}" = bare ] || echo "// A file the check's test plants." >"$copy/$file"
  echo "$line" >>"$copy/$file"
  if "$check" "$copy" >/dev/null 2>&1; then got=pass; else got=fail; fi
  if [ "$got" != "$expect" ]; then
    echo "planting '$line' in $file: expected the check to $expect, it did $got"
    fail=1
  fi
}
plant frame/str.cpp '#include "store/record.h"' fail          # upward from the foundation
plant frame/fs_w.h '#include "shell/pending.h"' fail           # from a header too
plant store/tag.cpp '#include "display/pending.h"' fail        # store reaches above itself
plant store/tag.cpp '#include "frame/str.h"' pass              # store may use the frame
plant frame/main_w.cpp '#include "shell/pending.h"' pass       # program life calls everything
plant shell/pending.cpp '#include <unistd.h>' fail             # a host header
plant frame/str.cpp '#include <SDL2/SDL.h>' fail
plant tests/frame/planted.cpp '#include <dlfcn.h>' fail        # tests are held to it too
plant tests/frame/planted.cpp '#include <gtest/gtest.h>' pass
plant frame/str.cpp '#include <gtest/gtest.h>' fail            # but product code is not a test
plant engine/planted.cpp 'int f() { return system("x"); }' fail
plant engine/planted.cpp '// system("x") in a comment' pass
plant engine/planted.cpp '#include "engine/pending.h"' pass
plant engine/planted.cpp '#include "engine/pending.h"' fail bare  # a file without its opening line
plant platform/src/planted.cpp 'int x;' fail bare
plant ucds/odbc/planted.cpp '#include <sqlext.h>' pass         # the ODBC library calls the driver manager
plant ucds/dsnreg/planted.cpp '#include <sql.h>' fail          # no other library does
plant tests/ucds/planted.cpp '#include <sql.h>' fail
exit $fail
