#!/usr/bin/env bash
# A map window worked as an author works it: under Xvfb with the SDL2
# backend xdotool drags an icon two places down in small steps, clicks its
# title, types a new one and presses Tab, Shift-clicks two icons, draws a
# marquee over three, clicks the background and closes with Alt+F4. The
# trace (titles, selections, edit actions) must equal that of the same input
# injected on the headless backend, and the headless map pixels must equal
# the screenshot taken before closing.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 291 340
cd "$work"
mkdir -p piece-h piece-s

Q5W_BACKEND=headless "$program" "$work/piece-h" "$work/headless" inject >"$work/headless.log" 2>&1 ||
  { echo "smoke: the headless run failed"; cat "$work/headless.log"; exit 1; }
grep -q '^actions: 5 6$' "$work/headless-trace.txt" ||
  { echo "smoke: the headless run did not move and rename"; cat "$work/headless-trace.txt"; exit 1; }

"$program" "$work/piece-s" "$work/sdl" >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 map input$')
[ -n "$win" ] || { echo "smoke: the window did not appear"; cat "$work/app.log"; exit 1; }
for _ in $(seq 100); do grep -q '^ready$' "$work/app.log" && break; sleep 0.1; done
sleep 0.5
point() { grep "^point $1 " "$work/app.log" | cut -d' ' -f3-; }
read -r mx my mw mh < <(grep '^map ' "$work/app.log" | cut -d' ' -f2-)
to() { xdotool mousemove --window "$win" "$1" "$2"; sleep 0.05; }
drag() {
  local fx fy tx ty i
  read -r fx fy <<<"$(point "$1")"
  read -r tx ty <<<"$(point "$2")"
  to "$fx" "$fy"
  xdotool mousedown 1
  sleep 0.1
  for i in $(seq 10); do to $((fx + (tx - fx) * i / 10)) $((fy + (ty - fy) * i / 10)); done
  xdotool mouseup 1
  sleep 0.3
}
click() {
  local x y
  read -r x y <<<"$(point "$1")"
  to "$x" "$y"
  xdotool click 1
  # Far enough apart in time that no two clicks make a double-click.
  sleep 0.7
}
xdotool windowfocus --sync "$win" 2>/dev/null || true
drag icon drop
click title
xdotool type --delay 50 Intro
xdotool key Tab
sleep 0.3
xdotool keydown shift
click shift1
click shift2
xdotool keyup shift
drag marquee_from marquee_to
click background
# Away from the map, so no tooltip or cursor is in the picture.
xdotool mousemove --window "$win" 600 450
sleep 0.5
import -window "$win" "$work/shot.png" || { echo "smoke: no screenshot"; exit 1; }
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ] || { echo "smoke: exit code $code"; cat "$work/app.log"; exit 1; }

diff "$work/headless-trace.txt" "$work/sdl-trace.txt" ||
  { echo "smoke: the traces differ"; exit 1; }
cat "$work/sdl-trace.txt"
convert "$work/shot.png" -crop "${mw}x${mh}+${mx}+${my}" +repage "$work/shown.png"
differ=$(compare -metric AE "$work/shown.png" "$work/headless-map.png" null: 2>&1)
echo "pixels that differ on the screen: $differ"
[ "$differ" = "0" ] || { echo "smoke: the screen differs from the headless pixels"; exit 1; }
