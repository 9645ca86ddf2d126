#!/usr/bin/env bash
# A packaged program end to end: a stand-in 32-bit runtime is built with the
# cross compiler (an export directory named RUNQ5W32.EXE, group icons 2 and
# 5 of equal length made by ImageMagick), the authoring program packages a
# piece with it and without it (its library packaged on its own), the copy's export name and exchanged icons
# are read back with the cross objdump and wrestool, and runq5w32 plays both
# packages to their quit.
set -uo pipefail
app=$1
runtime=$2
here=$(cd "$(dirname "$0")" && pwd)
# The tools come with scripts/deps; without one the test is skipped, saying which.
for tool in i686-w64-mingw32-gcc i686-w64-mingw32-windres i686-w64-mingw32-objdump wrestool convert; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed (scripts/deps installs it)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_CONFIG_HOME"
cd "$work" || exit 1
convert -size 16x16 xc:red first.ico && convert -size 16x16 xc:blue second.ico || { echo "no icons"; exit 1; }
cp "$here/runtime.rc" "$here/runtime.c" .
i686-w64-mingw32-windres runtime.rc -O coff -o runtime_res.o || { echo "windres failed"; exit 1; }
i686-w64-mingw32-gcc -O1 -o RUNQ5W32.EXE runtime.c runtime_res.o || { echo "the runtime did not build"; exit 1; }
export_name() { i686-w64-mingw32-objdump -p "$1" | awk '/^Name[ \t]/ { print $NF; exit }'; }
[ "$(export_name RUNQ5W32.EXE)" = "RUNQ5W32.EXE" ] || { echo "runtime export name: $(export_name RUNQ5W32.EXE)"; exit 1; }

"$app" make "$work" >make.log 2>&1 || { echo "packaging failed"; cat make.log; exit 1; }
name=$(export_name KIOSK.EXE)
echo "stamped export name: $name"
[[ $name =~ ^KIOS[0-9a-f]{4}\.EXE$ ]] || { echo "the export name is not stamped"; exit 1; }
length=$(stat -c %s RUNQ5W32.EXE)
start=$(od -An -t u4 -j 32 -N 4 KIOSK.EXE | tr -d ' ')
[ "$start" = "$length" ] || { echo "data start $start, runtime length $length"; exit 1; }
group() { wrestool -x --raw -t14 -n"$2" "$1" | sha256sum | cut -d' ' -f1; }
[ "$(group KIOSK.EXE 2)" = "$(group RUNQ5W32.EXE 5)" ] && [ "$(group KIOSK.EXE 5)" = "$(group RUNQ5W32.EXE 2)" ] ||
  { echo "the group icons were not exchanged"; exit 1; }
[ "$(group RUNQ5W32.EXE 2)" != "$(group RUNQ5W32.EXE 5)" ] || { echo "the two groups are alike"; exit 1; }

# The library is there only as it was packaged on its own: the author's
# file is gone, so the piece gets past its linked first icon only when the
# runtime opens tools.q5e by the name the packaged piece lists.
mv tools.q5l gone.q5l || { echo "no library was made"; exit 1; }
for package in quiz.q5r KIOSK.EXE; do
  rm -f ran.txt
  timeout -s KILL 60 "$runtime" "C:$work/$package" >run.log 2>&1
  code=$?
  [ "$code" = 0 ] || { echo "$package: the runtime ended with $code"; cat run.log; exit 1; }
  [ "$(cat ran.txt 2>/dev/null)" = "answer 42" ] || { echo "$package: the piece did not run"; cat run.log; exit 1; }
  echo "$package: played to its quit with its library"
done
