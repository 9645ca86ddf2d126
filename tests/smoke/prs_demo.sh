#!/usr/bin/env bash
# The presentation window's demonstration under both backends: the scene is
# drawn, moved and erased headless, then again under Xvfb with the SDL2
# backend, where a screenshot of the real window, cut to the presentation
# window's client area, must match the headless pixels exactly.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 191 240
cd "$work"

Q5W_BACKEND=headless "$program" "$work/headless.png" >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
read -r _ x y w h < <(grep '^presentation ' "$work/headless.log")
[ -n "${h:-}" ] || { echo "smoke: no presentation window in the headless run"; cat "$work/headless.log"; exit 1; }

"$program" "$work/sdl.png" wait >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 presentation demo$')
[ -n "$win" ] || { echo "smoke: the demonstration window did not appear"; cat "$work/app.log"; exit 1; }
for _ in $(seq 100); do grep -q '^presentation ' "$work/app.log" && break; sleep 0.1; done
read -r _ sx sy sw sh < <(grep '^presentation ' "$work/app.log")
[ "$sx $sy $sw $sh" = "$x $y $w $h" ] || { echo "smoke: the window lies elsewhere: $sx $sy $sw $sh against $x $y $w $h"; exit 1; }
sleep 0.5
import -window "$win" "$work/shot.png" || { echo "smoke: no screenshot"; exit 1; }
convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.png"
differ=$(compare -metric AE "$work/shown.png" "$work/headless.png" null: 2>&1)
echo "pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the screen differs from the headless pixels"; exit 1; }
differ=$(compare -metric AE "$work/sdl.png" "$work/headless.png" null: 2>&1)
[ "$differ" = "0" ] || { echo "smoke: the SDL2 surface differs from the headless pixels ($differ)"; exit 1; }

xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ]
