#!/usr/bin/env bash
# Flowline map windows under both backends: the root's and the framework's
# windows are drawn headless, then under Xvfb with the SDL2 backend, where a
# screenshot of the real window cut to each map window's client area must
# match the headless pixels exactly; then an edit script runs one step per
# key sent to the window, and after each step the screen matches again.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 192 240
cd "$work"
mkdir -p piece-h piece-s

Q5W_BACKEND=headless "$program" "$work/piece-h" "$work/headless" script >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
grep -q '^probes ok' "$work/headless.log" || { echo "smoke: the probes failed"; cat "$work/headless.log"; exit 1; }
mapfile -t places < <(grep '^map ' "$work/headless.log")
[ "${#places[@]}" -eq 2 ] || { echo "smoke: two map windows expected"; cat "$work/headless.log"; exit 1; }

"$program" "$work/piece-s" "$work/sdl" wait >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 map demo$')
[ -n "$win" ] || { echo "smoke: the demonstration window did not appear"; cat "$work/app.log"; exit 1; }
for _ in $(seq 100); do [ "$(grep -c '^map ' "$work/app.log")" -eq 2 ] && break; sleep 0.1; done
sleep 0.5
import -window "$win" "$work/shot.png" || { echo "smoke: no screenshot"; exit 1; }
i=0
for name in root framework; do
  read -r _ x y w h <<<"${places[$i]}"
  convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown-$name.png"
  differ=$(compare -metric AE "$work/shown-$name.png" "$work/headless-$name.png" null: 2>&1)
  echo "$name: pixels that differ on the screen: $differ"
  [ "$differ" = "0" ] || { echo "smoke: the $name window differs from the headless pixels"; exit 1; }
  i=$((i + 1))
done

# The edit script, one step per N key; after each step the root window
# shows what the headless run drew.
read -r _ x y w h <<<"${places[0]}"
xdotool windowfocus --sync "$win" 2>/dev/null || true
for step in 1 2 3 4 5 6; do
  xdotool key --clearmodifiers n
  for _ in $(seq 100); do grep -q "^step $step\$" "$work/app.log" && break; sleep 0.1; done
  grep -q "^step $step\$" "$work/app.log" || { echo "smoke: step $step did not run"; cat "$work/app.log"; exit 1; }
  sleep 0.3
  import -window "$win" "$work/shot-$step.png" || { echo "smoke: no screenshot"; exit 1; }
  convert "$work/shot-$step.png" -crop "${w}x${h}+${x}+${y}" +repage "$work/shown-step$step.png"
  differ=$(compare -metric AE "$work/shown-step$step.png" "$work/headless-step$step.png" null: 2>&1)
  echo "step $step: pixels that differ on the screen: $differ"
  [ "$differ" = "0" ] || { echo "smoke: after step $step the root window differs from the headless pixels"; exit 1; }
done

xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ]
