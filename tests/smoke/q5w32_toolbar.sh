#!/usr/bin/env bash
# The authoring toolbar as an author meets it: under Xvfb with the SDL2
# backend the program starts on the untitled piece with its toolbar across
# the top, the Undo button greyed. Insert > Guide Object Icon, chosen from
# the menu bar, puts an icon on the flowline and turns the Undo button on;
# a click on that button takes the icon back (Undo stays on: a second one
# would bring the icon again).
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
echo "toolbar: Undo turned on and used"
exit 0
