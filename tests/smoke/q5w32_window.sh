#!/usr/bin/env bash
# Smoke test of the real program: under Xvfb with the SDL2 backend, the main
# window appears with the product name as its title, and closing it as a user
# would (Alt+F4 on the focused window) ends the program with exit code 0.
set -uo pipefail
program=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "smoke: $tool is missing"; exit 1; }
done
work=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null; rm -rf "$work"' EXIT

display=""
for n in $(seq 91 140); do
  if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "smoke: no free display number"; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

export DISPLAY=$display Q5W_BACKEND=sdl SDL_AUDIODRIVER=dummy XDG_CONFIG_HOME=$work/config
# Under the address sanitizer, leaks inside the host's window libraries are not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")/.." && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
cd "$work"
"$program" >"$work/app.log" 2>&1 &
app=$!

win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillon 5$' | head -n 1)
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
