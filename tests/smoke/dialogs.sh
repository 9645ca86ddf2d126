#!/usr/bin/env bash
# Smoke test of the dialogs under Xvfb with the SDL2 backend, used as a new
# user would: the message box is answered with Escape, then a name is typed
# into the Save As dialog and Enter pressed.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_setup 141 190
mkdir -p "$work/files"
touch "$work/files/old.txt"
folder="C:$(echo "$work/files" | tr '/' '\\')"
cd "$work"
"$program" "$folder" >"$work/app.log" 2>&1 &
app=$!

box=$(smoke_find '^Question$')
[ -n "$box" ] || { echo "smoke: the message box did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$box" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers Escape

dlg=$(smoke_find '^Save As$')
[ -n "$dlg" ] || { echo "smoke: the Save As dialog did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$dlg" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 30 "report"
xdotool key --clearmodifiers Return

for _ in $(seq 100); do kill -0 $app 2>/dev/null || break; sleep 0.1; done
if kill -0 $app 2>/dev/null; then
  echo "smoke: the program did not end"; cat "$work/app.log"; exit 1
fi
wait $app
code=$?
cat "$work/app.log"
grep -q '^answer 2$' "$work/app.log" || { echo "smoke: Escape did not answer Cancel"; exit 1; }
grep -qF "saved 1 $folder\\report.txt" "$work/app.log" || { echo "smoke: the typed name was not saved"; exit 1; }
[ "$code" -eq 0 ]
