#!/usr/bin/env bash
# The motion piece as a learner meets it: headless the program plays the
# learner itself; under Xvfb with the SDL2 backend xdotool drags the piece
# along its path onto the target and clicks the hot spot. The screenshot of
# the window at the end must equal the headless pixels.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 241 290
cd "$work"

Q5W_BACKEND=headless "$program" "$work/headless.png" >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
grep -q '^finished' "$work/headless.log" || { echo "smoke: the headless run did not finish"; exit 1; }

"$program" "$work/sdl.png" wait >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 motion piece$')
[ -n "$win" ] || { echo "smoke: the window did not appear"; cat "$work/app.log"; exit 1; }
for _ in $(seq 300); do grep -q '^presentation ' "$work/app.log" && break; sleep 0.1; done
read -r _ x y w h < <(grep '^presentation ' "$work/app.log")
[ -n "${h:-}" ] || { echo "smoke: the piece did not wait for the learner"; cat "$work/app.log"; exit 1; }
sleep 0.5
xdotool mousemove $((x + 20)) $((y + 200)); sleep 0.2
xdotool mousedown 1; sleep 0.2
xdotool mousemove $((x + 60)) $((y + 170)); sleep 0.2
xdotool mousemove $((x + 100)) $((y + 150)); sleep 0.2
xdotool mousemove $((x + 220)) $((y + 215)); sleep 0.2
xdotool mouseup 1
for _ in $(seq 100); do grep -q '^resumed' "$work/app.log" && break; sleep 0.1; done
grep -q '^resumed' "$work/app.log" || { echo "smoke: the drop matched no target"; cat "$work/app.log"; exit 1; }
sleep 0.3
xdotool mousemove $((x + 130)) $((y + 120)); sleep 0.2
xdotool click 1
for _ in $(seq 100); do grep -q '^finished' "$work/app.log" && break; sleep 0.1; done
grep -q '^finished' "$work/app.log" || { echo "smoke: the hot spot did not end the piece"; cat "$work/app.log"; exit 1; }
sleep 0.3
import -window root "$work/shot.png" || { echo "smoke: no screenshot"; exit 1; }
convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.png"
differ=$(compare -metric AE "$work/shown.png" "$work/headless.png" null: 2>&1)
echo "pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the screen differs from the headless pixels"; exit 1; }
differ=$(compare -metric AE "$work/sdl.png" "$work/headless.png" null: 2>&1)
[ "$differ" = "0" ] || { echo "smoke: the SDL2 surface differs from the headless pixels ($differ)"; exit 1; }
kill "$app" 2>/dev/null
wait "$app" 2>/dev/null
exit 0
