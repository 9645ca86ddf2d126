#!/usr/bin/env bash
# The authoring toolbar as an author meets it: under Xvfb with the SDL2
# backend the program starts on the untitled piece with its toolbar across
# the top, the Undo button greyed. Resting the pointer on the first button
# brings its tip, a window of its own below the pointer in the info colour
# with dark text, which goes when the pointer moves away. Insert > Guide
# Object Icon, chosen from the menu bar, puts an icon on the flowline and
# turns the Undo button on;
# a click on that button takes the icon back (Undo stays on: a second one
# would bring the icon again). View > Toolbar hides the toolbar, moving
# the map window up, and brings it back.
set -uo pipefail
program=$1
source "$(dirname "$0")/smoke_setup.sh"
smoke_need import convert compare
smoke_setup 471 490
export Q5W_TRACE_MENUS=1 Q5W_RUNTIME_DIR=$work/run
cd "$work" || exit 1
"$program" >"$work/app.log" 2>&1 &
app=$!
smoke_close_splash || { cat "$work/app.log"; exit 1; }

fail() {
  echo "smoke: $1"; cat "$work/app.log"; exit 1
}
windows() {
  xdotool search --onlyvisible --pid "$app" 2>/dev/null | sort
}
shot() {
  import -window "$win" "$work/$1.png" 2>/dev/null || fail "no screenshot $1"
}
# The number of pixels that differ between two screenshots in a region.
differ_in() {
  local n
  n=$(compare -metric AE -extract "$3" "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1)
  echo "${n%.*}"
}

# Takes screenshot $1 until its region $3 differs from screenshot $2 by
# more than $4 pixels, for up to 10 seconds; true when it did.
shot_until_differs() {
  for _ in $(seq 40); do
    shot "$1"
    [ "$(differ_in "$2" "$1" "$3")" -gt "$4" ] && return 0
    sleep 0.25
  done
  return 1
}

win=$(smoke_find '^Quillon 5')
[ -n "$win" ] || fail "the main window did not appear"
# Below the menu bar, the toolbar's band: button face with the images'
# dark pixels across the first 650 pixels (waited for while it paints).
dark=0
for _ in $(seq 40); do
  shot empty
  dark=$(convert "$work/empty.png" -crop 650x24+0+22 +repage -fill white +opaque black \
    -fill black -opaque black -negate -format '%[fx:round(mean*w*h)]' info:)
  [ "$dark" -gt 300 ] && break
  sleep 0.25
done
echo "dark toolbar pixels: $dark"
[ "$dark" -gt 300 ] || fail "no toolbar across the top"

# Pixels of colour $2 in image $1.
count_colour() {
  convert "$work/$1.png" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:round(mean*w*h)]' info:
}
before=$(windows)
xdotool mousemove --window "$win" 20 34
tip=""
for _ in $(seq 50); do
  tip=$(comm -13 <(echo "$before") <(windows) | head -n 1)
  [ -n "$tip" ] && break
  sleep 0.1
done
[ -n "$tip" ] || fail "no tip came over the first button"
eval "$(xdotool getwindowgeometry --shell "$win" | sed 's/^/MAIN_/')"
eval "$(xdotool getwindowgeometry --shell "$tip")"
echo "tip: ${WIDTH}x${HEIGHT} at $X,$Y; pointer at $((MAIN_X + 20)),$((MAIN_Y + 34))"
[ "$Y" -gt "$((MAIN_Y + 34))" ] || fail "the tip is not below the pointer"
[ "$WIDTH" -gt 20 ] && [ "$HEIGHT" -gt 10 ] || fail "the tip is not sized to a text"
# Taken until the tip has painted: mostly the info colour, the rest its
# frame and text.
info=0 ink=0
for _ in $(seq 20); do
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$work/tip.png" 2>/dev/null || fail "no screenshot of the tip"
  info=$(count_colour tip '#FFFFE1')
  ink=$((WIDTH * HEIGHT - info))
  [ "$info" -gt $((WIDTH * HEIGHT / 2)) ] && [ "$ink" -gt $((2 * (WIDTH + HEIGHT))) ] && break
  sleep 0.1
done
echo "tip pixels: $info info colour, $ink other of $((WIDTH * HEIGHT))"
[ "$info" -gt $((WIDTH * HEIGHT / 2)) ] || fail "the tip is not in the info colour"
[ "$ink" -gt $((2 * (WIDTH + HEIGHT))) ] || fail "the tip shows no text"
xdotool mousemove --window "$win" 600 400
for _ in $(seq 50); do
  [ -z "$(comm -13 <(echo "$before") <(windows))" ] && break
  sleep 0.1
done
[ -z "$(comm -13 <(echo "$before") <(windows))" ] || fail "the tip stayed when the pointer left"
sleep 0.5
shot empty
before=$(windows)

# Insert > Guide Object Icon from the menu bar ("Insert" is its fourth menu).
xdotool mousemove --window "$win" 113 9 click 1
popup=""
for _ in $(seq 50); do
  popup=$(comm -13 <(echo "$before") <(windows) | head -n 1)
  [ -n "$popup" ] && break
  sleep 0.1
done
[ -n "$popup" ] || fail "the Insert menu did not open"
eval "$(xdotool getwindowgeometry --shell "$popup")"
xdotool mousemove "$((X + WIDTH / 2))" "$((Y + 10))"
sleep 0.2
xdotool click 1
for _ in $(seq 50); do grep -q "menu: WM_COMMAND 147\$" "$work/app.log" && break; sleep 0.1; done
grep -q "menu: WM_COMMAND 147\$" "$work/app.log" || fail "Insert > Guide Object Icon was not chosen"
traced=$(grep -c "menu: WM_COMMAND" "$work/app.log")
xdotool mousemove --window "$win" 600 400
shot_until_differs inserted empty 400x280+40+60 0 || fail "no icon came on the flowline"
# The Undo button (the sixth item, at x 122 to 149) is on now.
shot_until_differs inserted empty 26x22+123+22 20 || fail "the Undo button did not turn on"

xdotool mousemove --window "$win" 136 34
sleep 0.2
xdotool click 1
shot_until_differs undone inserted 400x280+40+60 0 || fail "the Undo button did not take the icon back"
# The Undo came from the toolbar, not from a menu.
[ "$(grep -c "menu: WM_COMMAND" "$work/app.log")" -eq "$traced" ] || fail "a menu command was traced"

# View > Toolbar, chosen from the menu bar, hides the
# toolbar: its buttons go and the map window moves up by the toolbar's
# height less one. Chosen again, both come back as they were.
view_toolbar() {
  local open_before
  open_before=$(windows)
  xdotool mousemove --window "$win" 75 9 click 1
  popup=""
  for _ in $(seq 50); do
    popup=$(comm -13 <(echo "$open_before") <(windows) | head -n 1)
    [ -n "$popup" ] && break
    sleep 0.1
  done
  [ -n "$popup" ] || fail "the View menu did not open"
  sleep 0.3
  # Toolbar is its third item (items 18 pixels apart).
  eval "$(xdotool getwindowgeometry --shell "$popup")"
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + 46))"
  sleep 0.2
  xdotool click 1
  for _ in $(seq 50); do
    [ -z "$(comm -13 <(echo "$open_before") <(windows))" ] && break
    sleep 0.1
  done
  xdotool mousemove --window "$win" 600 400
}
# One column of a screenshot from y 25 down, a colour a line (the map
# window's frame, caption and the top of its flowline: its bottom rows
# change as it moves).
column() {
  convert "$work/$1.png" -crop 1x400+300+25 +repage -depth 8 txt:- | tail -n +2 | awk '{print $3}'
}
xdotool mousemove --window "$win" 600 400
sleep 0.5
shot shown
view_toolbar
shot_until_differs hidden shown 650x24+0+22 300 || fail "View > Toolbar did not hide the toolbar"
sleep 0.5
shot hidden
# Right of the windows that move up, the band of the style buttons is bare
# workspace now.
dark=$(convert "$work/hidden.png" -crop 220x24+430+22 +repage -fill white +opaque black \
  -fill black -opaque black -negate -format '%[fx:round(mean*w*h)]' info:)
[ "$dark" -eq 0 ] || fail "the toolbar's buttons are still shown ($dark dark pixels)"
column shown >"$work/col-shown.txt"
column hidden >"$work/col-hidden.txt"
moved=""
for d in $(seq 1 60); do
  if cmp -s <(head -n 120 "$work/col-hidden.txt") <(tail -n +$((d + 1)) "$work/col-shown.txt" | head -n 120); then
    moved="$moved $d"
  fi
done
echo "map window moved up by:$moved"
[ "$(echo $moved | wc -w)" -eq 1 ] || fail "the map window did not move up by one distance"
[ "$moved" -gt 20 ] && [ "$moved" -lt 40 ] || fail "the map window moved by$moved, not the toolbar's height"
view_toolbar
for _ in $(seq 40); do
  shot back
  [ "$(differ_in shown back 650x24+0+22)" -eq 0 ] && break
  sleep 0.25
done
[ "$(differ_in shown back 650x24+0+22)" -eq 0 ] || fail "View > Toolbar again did not bring the toolbar back as it was"
column back >"$work/col-back.txt"
cmp -s <(head -n 150 "$work/col-shown.txt") <(head -n 150 "$work/col-back.txt") ||
  fail "the map window did not move back under the toolbar"

echo "toolbar: a tip shown, Undo turned on and used, hidden and shown from the View menu"
exit 0
