#!/usr/bin/env bash
# Smoke test of the dialogs under Xvfb with the SDL2 backend, used as a new
# user would: the message box is answered with Escape, then a name is typed
# into the Save As dialog and Enter pressed.
set -uo pipefail
program=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "smoke: $tool is missing"; exit 1; }
done
work=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null; rm -rf "$work"' EXIT

display=""
for n in $(seq 141 190); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "smoke: no free display number"; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export DISPLAY=$display Q5W_BACKEND=sdl SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$work/config
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "$work/files"
touch "$work/files/old.txt"
folder="C:$(echo "$work/files" | tr '/' '\\')"
cd "$work"
"$program" "$folder" >"$work/app.log" 2>&1 &
app=$!

box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Question$' | head -n 1)
[ -n "$box" ] || { echo "smoke: the message box did not appear"; cat "$work/app.log"; exit 1; }
xdotool windowfocus --sync "$box" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers Escape

dlg=$(timeout 20 xdotool search --sync --onlyvisible --name '^Save As$' | head -n 1)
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
