#!/usr/bin/env bash
# Smoke test of the text clipboard against the desktop's under Xvfb with the
# SDL2 backend: two lines that xclip put on the desktop clipboard are pasted
# into a text object between two brackets (the line feed read as a return),
# and the two lines the program then copies are read back by xclip with a
# line feed between them.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need xclip
smoke_setup 291 340
cd "$work"
printf 'from the\ndesktop' | xclip -selection clipboard -i
"$program" >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 300); do grep -q '^copied$' "$work/app.log" && break; sleep 0.1; done
grep -q '^copied$' "$work/app.log" || { echo "smoke: the program did not copy"; cat "$work/app.log"; exit 1; }
pasted=$(grep '^pasted ' "$work/app.log" | cut -d' ' -f2-)
expected='[from the\rdesktop]'
[ "$pasted" = "$expected" ] || { echo "smoke: pasted '$pasted', expected '$expected'"; exit 1; }
want=$(printf 'copied by\nthe program')
read_back=""
for _ in $(seq 50); do
  read_back=$(timeout 5 xclip -selection clipboard -o 2>/dev/null)
  [ "$read_back" = "$want" ] && break
  sleep 0.2
done
[ "$read_back" = "$want" ] || { echo "smoke: xclip read '$read_back'"; cat "$work/app.log"; exit 1; }
echo "smoke: pasted and copied through the desktop clipboard"
