#!/usr/bin/env bash
# A floating palette and the map's marquee under Xvfb with the SDL2 backend.
# Another program (xmessage) takes the focus: the palette hides; the demo
# gets it back: the palette shows again without taking the activation, and
# a key typed next reaches the main window. Then a marquee is dragged over
# the map's empty background: two screenshots one phase of the pattern
# apart differ only on the marquee's frame, and after the release the map
# shows exactly what it showed before the drag.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare xmessage
smoke_setup 241 290
cd "$work"
mkdir -p piece

"$program" "$work/piece" >"$work/app.log" 2>&1 &
app=$!
other=""
trap 'kill $app $other $xvfb 2>/dev/null; rm -rf "$work"' EXIT
win=$(smoke_find '^Quillon 5 palette demo$')
[ -n "$win" ] || { echo "smoke: the demonstration window did not appear"; cat "$work/app.log"; exit 1; }
pal=$(smoke_find '^Lines palette$')
[ -n "$pal" ] || { echo "smoke: the palette did not appear"; cat "$work/app.log"; exit 1; }
for _ in $(seq 100); do grep -q '^map ' "$work/app.log" && break; sleep 0.1; done
read -r _ mx my mw mh < <(grep '^map ' "$work/app.log")

# Waits up to 10 seconds for the palette to be shown (1) or hidden (0).
palette_is() {
  local want=$1 seen
  for _ in $(seq 100); do
    seen=$(xdotool search --onlyvisible --name '^Lines palette$' 2>/dev/null | head -n 1)
    if [ "$want" = 1 ] && [ -n "$seen" ]; then return 0; fi
    if [ "$want" = 0 ] && [ -z "$seen" ]; then return 0; fi
    sleep 0.1
  done
  return 1
}

xdotool windowfocus --sync "$win" 2>/dev/null || true
sleep 0.3
xmessage -name q5other -title "Another program" "Another program" &
other=$!
owin=$(smoke_find '^Another program$')
[ -n "$owin" ] || { echo "smoke: xmessage did not appear"; exit 1; }
xdotool windowfocus --sync "$owin" 2>/dev/null || true
palette_is 0 || { echo "smoke: the palette stayed up while another program had the focus"; cat "$work/app.log"; exit 1; }
echo "palette hidden while another program has the focus"

xdotool windowfocus --sync "$win" 2>/dev/null || true
palette_is 1 || { echo "smoke: the palette did not come back"; cat "$work/app.log"; exit 1; }
echo "palette shown again"
sleep 0.3
xdotool key --clearmodifiers k
for _ in $(seq 100); do grep -q '^key ' "$work/app.log" && break; sleep 0.1; done
key=$(grep '^key ' "$work/app.log" | tail -n 1)
[ "$key" = "key main active" ] || { echo "smoke: the key went elsewhere ($key)"; cat "$work/app.log"; exit 1; }
echo "the key reached the main window, which stayed active"

# The marquee, in the map's empty right part.
shot() {
  import -window "$win" "$work/full-$1.png" || { echo "smoke: no screenshot"; exit 1; }
  convert "$work/full-$1.png" -crop "${mw}x${mh}+${mx}+${my}" +repage "$work/$1.png"
}
sleep 0.3
shot before
x0=$((mw - 150)) y0=40 x1=$((mw - 40)) y1=$((mh - 60))
xdotool mousemove --window "$win" $((mx + x0)) $((my + y0))
sleep 0.2
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8; do
  xdotool mousemove --window "$win" $((mx + x0 + (x1 - x0) * step / 8)) $((my + y0 + (y1 - y0) * step / 8))
  sleep 0.05
done
# The frame: the corner stands one pixel up and left of the pointer.
cx=$((x1 - 1)) cy=$((y1 - 1))
for _ in $(seq 100); do grep -q "^marquee $x0 $y0 $cx $cy " "$work/app.log" && break; sleep 0.1; done
grep -q "^marquee $x0 $y0 $cx $cy " "$work/app.log" ||
  { echo "smoke: no marquee at $x0 $y0 $cx $cy"; cat "$work/app.log"; exit 1; }
sleep 0.3
shot phase-a
lines=$(grep -c '^marquee ' "$work/app.log")
xdotool key s
for _ in $(seq 100); do [ "$(grep -c '^marquee ' "$work/app.log")" -gt "$lines" ] && break; sleep 0.1; done
sleep 0.3
shot phase-b
# Blacking out the frame (2 pixels from the rectangle's edges out to one past
# its right and bottom) must leave no difference; the frame itself differs.
mask="-fill black -draw 'rectangle $x0,$y0 $((cx + 1)),$((y0 + 1))' -draw 'rectangle $x0,$((cy)) $((cx + 1)),$((cy + 1))'"
mask="$mask -draw 'rectangle $x0,$y0 $((x0 + 1)),$((cy + 1))' -draw 'rectangle $cx,$y0 $((cx + 1)),$((cy + 1))'"
eval convert "$work/phase-a.png" "$mask" "$work/masked-a.png"
eval convert "$work/phase-b.png" "$mask" "$work/masked-b.png"
outside=$(compare -metric AE "$work/masked-a.png" "$work/masked-b.png" null: 2>&1)
frame=$(compare -metric AE "$work/phase-a.png" "$work/phase-b.png" null: 2>&1)
echo "one phase apart: $frame pixels differ on the frame, $outside elsewhere"
[ "$outside" = "0" ] || { echo "smoke: pixels off the frame changed between phases"; exit 1; }
[ "$frame" != "0" ] || { echo "smoke: the step changed nothing"; exit 1; }
xdotool mouseup 1
for _ in $(seq 100); do grep -q '^marquee none' "$work/app.log" && break; sleep 0.1; done
sleep 0.3
shot after
differ=$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1)
echo "after the release: $differ pixels differ from before the drag"
[ "$differ" = "0" ] || { echo "smoke: the marquee left pixels behind"; exit 1; }

xdotool windowfocus --sync "$win" 2>/dev/null || true
xdotool key --clearmodifiers alt+F4
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ]
