#!/usr/bin/env bash
# A running piece on the real screen under Xvfb with the SDL2 backend: a
# press in the presentation window starts it, ZoomRect animates its
# rectangles on the screen, then DrawBox rubber-bands a box while xdotool
# drags (the engine takes the moves and the release). The screenshot, cut
# to the presentation window, must show the box and nothing of the zoom's
# rectangles: it matches the window's own pixels.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 193 240
cd "$work"
mkdir -p piece

"$program" "$work/piece" "$work/drawn.png" >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 drawing demo$')
[ -n "$win" ] || { echo "smoke: the demonstration window did not appear"; cat "$work/app.log"; exit 1; }
for _ in $(seq 100); do grep -q '^presentation ' "$work/app.log" && break; sleep 0.1; done
read -r _ x y w h < <(grep '^presentation ' "$work/app.log")
[ -n "${h:-}" ] || { echo "smoke: no presentation window"; cat "$work/app.log"; exit 1; }
sleep 0.5

xdotool mousemove --window "$win" $((x + 40)) $((y + 30))
sleep 0.2
xdotool mousedown 1
for _ in $(seq 100); do grep -q '^dragging ' "$work/app.log" && break; sleep 0.1; done
grep -q '^dragging 1' "$work/app.log" || { echo "smoke: no drag began"; cat "$work/app.log"; exit 1; }
for step in 1 2 3 4 5 6; do
  xdotool mousemove --window "$win" $((x + 40 + step * 20)) $((y + 30 + step * 15))
  sleep 0.05
done
xdotool mouseup 1
for _ in $(seq 100); do grep -q '^drawn ' "$work/app.log" && break; sleep 0.1; done
read -r _ left top right bottom < <(grep '^drawn ' "$work/app.log")
[ -n "${bottom:-}" ] || { echo "smoke: no box was made"; cat "$work/app.log"; exit 1; }
echo "box $left $top $right $bottom"
[ "$left" -le 40 ] && [ "$top" -le 30 ] && [ "$right" -ge 160 ] && [ "$bottom" -ge 120 ] ||
  { echo "smoke: the box does not span the drag"; exit 1; }
sleep 0.5
import -window "$win" "$work/shot.png" || { echo "smoke: no screenshot"; exit 1; }
convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.png"
pixel() { convert "$work/shown.png" -format "%[fx:int(255*r)],%[fx:int(255*g)],%[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
[ "$(pixel 100 $((top + 1)))" = "0,0,0" ] || { echo "smoke: no top edge on the screen"; exit 1; }
[ "$(pixel 100 75)" = "255,255,255" ] || { echo "smoke: the box is not empty inside"; exit 1; }
differ=$(compare -metric AE "$work/shown.png" "$work/drawn.png" null: 2>&1)
echo "pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the screen differs from the window's pixels"; exit 1; }

xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ]
