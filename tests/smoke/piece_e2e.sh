#!/usr/bin/env bash
# A piece kept from one run to the next, worked as an author works it: under
# Xvfb with the SDL2 backend the program opens fixture.q5p and shows the
# root's flowline (the screen must equal the headless pixels of the same
# open); xdotool drags the first icon two places down, types its new title
# into the title editor that opens on the dropped icon, closes
# the map window by its close box, answers the save question with Enter
# and quits with Alt+F4. Opened again, the piece shows the moved, retitled
# icon in its new place, on the screen as headless.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 341 390
cd "$work"
mkdir -p piece
fail() {
  echo "smoke: $1"; cat "$work/app.log" 2>/dev/null; exit 1
}
Q5W_BACKEND=headless "$program" make "$work/piece" || fail "no fixture"
cp "$work/piece/fixture.q5p" "$work/fixture-before.q5p"
Q5W_BACKEND=headless "$program" show "$work/piece" "$work/before" >/dev/null 2>&1 || fail "the headless open failed"
grep -q '^tree: Intro Quiz Score End$' "$work/before-trace.txt" || fail "the fixture is not as made"

"$program" run "$work/piece" "$work/sdl" >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 piece$')
[ -n "$win" ] || fail "the window did not appear"
for _ in $(seq 100); do grep -q '^ready$' "$work/app.log" && break; sleep 0.1; done
grep -q '^ready$' "$work/app.log" || fail "the piece did not open"
sleep 0.5
point() { grep "^point $1 " "$work/app.log" | cut -d' ' -f3-; }
read -r mx my mw mh < <(grep '^map ' "$work/app.log" | cut -d' ' -f2-)
to() { xdotool mousemove --window "$win" "$1" "$2"; sleep 0.05; }
xdotool mousemove --window "$win" 690 510
sleep 0.5
import -window "$win" "$work/shot-open.png" || fail "no screenshot"
convert "$work/shot-open.png" -crop "${mw}x${mh}+${mx}+${my}" +repage "$work/shown-open.png"
differ=$(compare -metric AE "$work/shown-open.png" "$work/before-map.png" null: 2>&1)
echo "pixels of the opened flowline that differ from headless: $differ"
[ "$differ" = "0" ] || fail "the opened flowline differs from the headless pixels"

read -r fx fy <<<"$(point icon)"
read -r tx ty <<<"$(point drop)"
xdotool windowfocus --sync "$win" 2>/dev/null || true
to "$fx" "$fy"
xdotool mousedown 1
sleep 0.1
for i in $(seq 10); do to $((fx + (tx - fx) * i / 10)) $((fy + (ty - fy) * i / 10)); done
xdotool mouseup 1
sleep 0.7
# The moved icon's title editor opens by itself after the drop, its whole
# title selected: typing replaces it.
xdotool type --delay 50 Welcome
xdotool key Tab
sleep 0.5
read -r x y <<<"$(point close)"
[ "$x" -ge 0 ] || fail "the map window has no close box"
to "$x" "$y"
xdotool click 1
box=$(smoke_find '^Quillon$')
[ -n "$box" ] || fail "the save question did not appear"
answer() {
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  xdotool key --clearmodifiers Return
}
sleep 0.3
answer
for i in $(seq 150); do
  xdotool search --onlyvisible --name '^Quillon$' | grep -qx "$box" || break
  [ "$i" -eq 40 ] && answer
  sleep 0.1
done
xdotool search --onlyvisible --name '^Quillon$' | grep -qx "$box" && fail "Enter did not answer the save question"
close_main() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
}
close_main
for i in $(seq 40); do
  kill -0 "$app" 2>/dev/null || break
  [ "$i" -eq 40 ] && close_main
  sleep 0.1
done
smoke_wait_end "after Alt+F4"
[ "$code" -eq 0 ] || fail "exit code $code"
grep -q '^piece open at the end: 0$' "$work/app.log" || fail "the piece was still open at the end"

# Started again on the file: the moved, retitled icon in its new place.
Q5W_BACKEND=headless "$program" show "$work/piece" "$work/after" >/dev/null 2>&1 || fail "the saved piece does not open"
cat "$work/after-trace.txt"
grep -q '^tree: Quiz Score Welcome End$' "$work/after-trace.txt" || fail "the move and the title were not kept"
cmp -s "$work/piece/fixture.q5p" "$work/fixture-before.q5p" && fail "the file was not saved"
"$program" view "$work/piece" "$work/again" >"$work/app.log" 2>&1 &
app=$!
win=$(smoke_find '^Quillon 5 piece$')
[ -n "$win" ] || fail "the window did not appear again"
for _ in $(seq 100); do grep -q '^ready$' "$work/app.log" && break; sleep 0.1; done
xdotool mousemove --window "$win" 690 510
sleep 0.5
import -window "$win" "$work/shot-again.png" || fail "no second screenshot"
read -r mx my mw mh < <(grep '^map ' "$work/app.log" | cut -d' ' -f2-)
convert "$work/shot-again.png" -crop "${mw}x${mh}+${mx}+${my}" +repage "$work/shown-again.png"
differ=$(compare -metric AE "$work/shown-again.png" "$work/after-map.png" null: 2>&1)
echo "pixels of the reopened flowline that differ from headless: $differ"
[ "$differ" = "0" ] || fail "the reopened flowline differs from the headless pixels"
close_main
for i in $(seq 40); do
  kill -0 "$app" 2>/dev/null || break
  [ "$i" -eq 40 ] && close_main
  sleep 0.1
done
smoke_wait_end "after the second Alt+F4"
[ "$code" -eq 0 ] || fail "exit code $code the second time"
echo "the piece kept its edits"
