#!/usr/bin/env bash
# The search course as a learner meets it: the program goes two pages on by
# the hot word and opens Find Word; under Xvfb with the SDL2 backend xdotool
# clicks into the field, types "lantern" and clicks Find, as headless the
# program does through the dialog's messages. Both runs must list the same
# pages in title order and, after Go to Page, show the same presentation
# pixels with the found word highlighted; the screen must show them too.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare xdotool
smoke_setup 351 400
cd "$work"

Q5W_BACKEND=headless "$program" "$work/headless.png" >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
grep -q '^found Adder,Finch,Lynx$' "$work/headless.log" ||
  { echo "smoke: the headless run listed other pages"; cat "$work/headless.log"; exit 1; }
grep -q '^finished Finch 1$' "$work/headless.log" ||
  { echo "smoke: the headless run did not show the page highlighted"; cat "$work/headless.log"; exit 1; }

"$program" "$work/sdl.png" wait >"$work/app.log" 2>&1 &
app=$!
for _ in $(seq 400); do grep -q '^find ' "$work/app.log" && break; sleep 0.1; done
read -r _ fx fy < <(grep '^field ' "$work/app.log")
read -r _ bx by < <(grep '^find ' "$work/app.log")
[ -n "${by:-}" ] || { echo "smoke: Find Word did not open"; cat "$work/app.log"; exit 1; }
sleep 0.3
xdotool mousemove "$fx" "$fy"; sleep 0.2
xdotool click 1; sleep 0.3
xdotool type --delay 60 lantern; sleep 0.3
xdotool mousemove "$bx" "$by"; sleep 0.2
xdotool click 1
for _ in $(seq 200); do grep -q '^finished' "$work/app.log" && break; sleep 0.1; done
grep -q '^found Adder,Finch,Lynx$' "$work/app.log" ||
  { echo "smoke: the typed word found other pages"; cat "$work/app.log"; exit 1; }
grep -q '^finished Finch 1$' "$work/app.log" ||
  { echo "smoke: Go to Page did not show the page highlighted"; cat "$work/app.log"; exit 1; }
read -r _ x y w h < <(grep '^presentation ' "$work/app.log")
sleep 0.3
import -window root "$work/shot.png" || { echo "smoke: no screenshot"; exit 1; }
touch "$work/sdl.png.done"
convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown.png"
differ=$(compare -metric AE "$work/shown.png" "$work/headless.png" null: 2>&1)
echo "pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the screen differs from the headless pixels"; exit 1; }
differ=$(compare -metric AE "$work/sdl.png" "$work/headless.png" null: 2>&1)
[ "$differ" = "0" ] || { echo "smoke: the SDL2 surface differs from the headless pixels ($differ)"; exit 1; }
smoke_wait_end "after the screenshot"
[ "$code" = "0" ] || { echo "smoke: the program failed"; cat "$work/app.log"; exit 1; }
exit 0
