#!/usr/bin/env bash
# Smoke test of the real program: under Xvfb with the SDL2 backend, the main
# window appears with the product name as its title, and closing it as a user
# would (Alt+F4 on the focused window) ends the program with exit code 0.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_setup 91 140
cd "$work"
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }

win=$(smoke_find '^Quillon 5$')
if [ -z "$win" ]; then
  echo "smoke: the main window did not appear"; cat "$work/app.log"; exit 1
fi
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry"

xdotool windowfocus --sync "$win"
xdotool key --clearmodifiers alt+F4

for _ in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
if kill -0 $app 2>/dev/null; then
  echo "smoke: the program did not end after Alt+F4"; cat "$work/app.log"; exit 1
fi
wait $app
code=$?
echo "exit code $code"
cat "$work/app.log"
[ "$code" -eq 0 ]
